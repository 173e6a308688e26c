#include "base/unicode_text.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace nocto::unicode {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

// The Unicode Character Database of the unicode-data package. Under Wine the
// Linux root is drive Z:, and a path without a drive letter names the
// current drive, which need not be Z:.
std::optional<std::string> read_database_file(const std::string& name) {
  for (const char* directory : {"/usr/share/unicode/", "Z:/usr/share/unicode/"}) {
    std::ifstream in(directory + name, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    }
  }
  return std::nullopt;
}

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// In CI a missing database is a failure: the tables would go unchecked.
#define LOAD_DATABASE_FILE(text, name)                                                       \
  std::string text;                                                                          \
  if (std::optional<std::string> loaded_ = read_database_file(name)) {                       \
    text = std::move(*loaded_);                                                              \
  } else if (in_ci()) {                                                                      \
    GTEST_FAIL() << "/usr/share/unicode/" << (name) << " is missing (package unicode-data)"; \
  } else {                                                                                   \
    GTEST_SKIP() << "/usr/share/unicode/" << (name)                                          \
                 << " is missing; install the package unicode-data";                         \
  }

std::string trim(std::string s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) {
    return "";
  }
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The semicolon-separated fields of each data line, comments removed.
std::vector<std::vector<std::string>> data_lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) {
      continue;
    }
    std::vector<std::string> fields;
    std::istringstream fields_in(line);
    std::string field;
    while (std::getline(fields_in, field, ';')) {
      fields.push_back(trim(field));
    }
    lines.push_back(fields);
  }
  return lines;
}

char32_t hex(const std::string& text) {
  return static_cast<char32_t>(std::stoul(text, nullptr, 16));
}

std::vector<char32_t> code_points(const std::string& text) {
  std::vector<char32_t> result;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    result.push_back(hex(item));
  }
  return result;
}

TEST(UnicodeDatabase, WhiteSpaceTableIsTheWhiteSpaceProperty) {
  LOAD_DATABASE_FILE(prop_list, "PropList.txt");
  std::vector<bool> expected(kLastCodePoint + 1, false);
  for (const auto& fields : data_lines(prop_list)) {
    ASSERT_GE(fields.size(), 2u);
    if (fields[1] != "White_Space") {
      continue;
    }
    const std::string& range = fields[0];
    const auto dots = range.find("..");
    const char32_t first = hex(range.substr(0, dots));
    const char32_t last = dots == std::string::npos ? first : hex(range.substr(dots + 2));
    for (char32_t c = first; c <= last; ++c) {
      expected[c] = true;
    }
  }
  for (char32_t c = 0; c <= kLastCodePoint; ++c) {
    EXPECT_EQ(is_white_space(c), expected[c]) << std::hex << "U+" << static_cast<unsigned>(c);
  }
}

// The default full lower-case mapping: the unconditional entries of
// SpecialCasing.txt where there are any, else the simple mapping of
// UnicodeData.txt, else the code point itself.
TEST(UnicodeDatabase, LowerCaseTableIsTheDefaultLowerCaseMapping) {
  LOAD_DATABASE_FILE(unicode_data, "UnicodeData.txt");
  LOAD_DATABASE_FILE(special_casing, "SpecialCasing.txt");
  std::map<char32_t, std::vector<char32_t>> lower;
  for (const auto& fields : data_lines(unicode_data)) {
    ASSERT_GE(fields.size(), 14u);
    if (!fields[13].empty()) {
      lower[hex(fields[0])] = {hex(fields[13])};
    }
  }
  bool saw_dotted_capital_i = false;
  for (const auto& fields : data_lines(special_casing)) {
    ASSERT_GE(fields.size(), 4u);
    // Entries with a condition (a language, or the end of a word) are not
    // the default mapping.
    if (fields.size() >= 5 && !fields[4].empty()) {
      continue;
    }
    lower[hex(fields[0])] = code_points(fields[1]);
    saw_dotted_capital_i |= hex(fields[0]) == 0x0130;
  }
  ASSERT_TRUE(saw_dotted_capital_i) << "SpecialCasing.txt was not read as expected";

  for (char32_t c = 0; c <= kLastCodePoint; ++c) {
    std::optional<char> expected;
    const auto it = lower.find(c);
    const std::vector<char32_t> mapping = it == lower.end() ? std::vector<char32_t>{c} : it->second;
    if (mapping.size() == 1 && mapping[0] >= U'a' && mapping[0] <= U'z') {
      expected = static_cast<char>(mapping[0]);
    }
    EXPECT_EQ(lower_case_ascii_letter(c), expected) << std::hex << "U+" << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace nocto::unicode
