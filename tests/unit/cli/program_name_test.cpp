/*
 * Checks how program_name turns the first word of a command line into a name to show. One table
 * gives the words and the names expected, and a single test body compares each pair exactly. Rows
 * run from ordinary Windows and POSIX paths to words with no usable last component, which must
 * give the fixed name Nocto.
 */
#include "cli/program_name.hpp"

#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

struct NameCase {
  const char* name;
  std::string first_word;
  std::string program;
};

class ProgramName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProgramName, IsTheLastPathComponent) {
  EXPECT_EQ(program_name(GetParam().first_word), GetParam().program);
}

// A \x escape takes in every hex digit after it, so the literals are split after \xb6; joined, the
// c of cto would become part of the escape. Each row's name becomes a test name, so it must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramName,
    ::testing::Values(NameCase{"windows_path", "C:\\Tools\\nocto.exe", "nocto.exe"},
                      NameCase{"bare_name_kept", "nocto", "nocto"},
                      NameCase{"posix_path", "/usr/local/bin/nocto", "nocto"},
                      NameCase{"mixed_separators", "..\\bin/nocto.exe", "nocto.exe"},
                      NameCase{"drive_relative", "C:nocto.exe", "nocto.exe"},
                      NameCase{"spaces_and_non_ascii",
                               "C:\\Program Files\\N\xc3\xb6"
                               "cto\\n\xc3\xb6"
                               "cto.exe",
                               "n\xc3\xb6"
                               "cto.exe"},
                      NameCase{"trailing_separator", "tools\\nocto\\", "nocto"},
                      NameCase{"current_dir_component", "bin/./nocto/.", "nocto"},
                      NameCase{"unc", "\\\\server\\share\\nocto.exe", "nocto.exe"},
                      NameCase{"verbatim", "\\\\?\\C:\\x\\nocto.exe", "nocto.exe"},
                      NameCase{"empty", "", "Nocto"}, NameCase{"drive_only", "C:", "Nocto"},
                      NameCase{"drive_root", "C:\\", "Nocto"}, NameCase{"root", "/", "Nocto"},
                      NameCase{"dot", ".", "Nocto"}, NameCase{"parent", "bin/..", "Nocto"},
                      NameCase{"unc_share_only", "\\\\server\\share", "Nocto"},
                      NameCase{"invalid_utf8", "C:\\x\\noc\xffto.exe", "Nocto"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace nocto
