/*
 * Compares jaro_similarity with known scores, to within 0.0001 and with the arguments in both
 * orders, since the score must be symmetric.
 */
#include "base/jaro.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

struct JaroCase {
  const char* a;
  const char* b;
  double score;
};

class Jaro : public ::testing::TestWithParam<JaroCase> {};

TEST_P(Jaro, KnownScores) {
  EXPECT_NEAR(jaro_similarity(GetParam().a, GetParam().b), GetParam().score, 1e-4);
  EXPECT_NEAR(jaro_similarity(GetParam().b, GetParam().a), GetParam().score, 1e-4);
}

// MARTHA and MARHTA share six letters with one transposition: (1 + 1 + 5/6) / 3 = 0.9444. Case
// counts, and two empty strings are equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, Jaro,
    ::testing::Values(JaroCase{"MARTHA", "MARHTA", 0.9444}, JaroCase{"DIXON", "DICKSONX", 0.7667},
                      JaroCase{"JELLYFISH", "SMELLYFISH", 0.8963}, JaroCase{"tme", "time", 0.9167},
                      JaroCase{"foo", "flush", 0.5111}, JaroCase{"TIME", "time", 0.0},
                      JaroCase{"", "", 1.0}, JaroCase{"abc", "", 0.0},
                      // Code points, not bytes.
                      JaroCase{"t\xc3\xafme", "time", 0.8333}));

}  // namespace
}  // namespace nocto
