#pragma once

// Small text helpers shared by the layers above: trailing-space trimming and
// numbers appended in decimal.

#include <cstdint>
#include <string>
#include <string_view>

namespace nocto {

// The text without trailing spaces, tabs, line feeds, vertical tabs, form
// feeds and carriage returns.
std::string_view trim_trailing_space(std::string_view text);

// Appends the value in decimal ("7", "42"). The countdown builds its texts
// this way into buffers it keeps, with no allocation from step to step.
void append_decimal(std::string& out, std::uint64_t value);

// Appends the value in decimal, with a leading zero below 10 ("07", "42",
// "123").
void append_two_digits(std::string& out, std::uint64_t value);

}  // namespace nocto
