#pragma once

// Small text helpers shared by the layers above: trailing-space trimming and
// two-digit numbers.

#include <cstdint>
#include <string>
#include <string_view>

namespace nocto {

// The text without trailing spaces, tabs, line feeds, vertical tabs, form
// feeds and carriage returns.
std::string_view trim_trailing_space(std::string_view text);

// The value in decimal, with a leading zero below 10 ("07", "42", "123").
std::string two_digits(std::uint64_t value);

}  // namespace nocto
