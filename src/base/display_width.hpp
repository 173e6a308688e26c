#pragma once

// How many terminal columns a UTF-8 text takes.

#include <cstddef>
#include <string_view>

namespace nocto {

// The number of terminal columns a UTF-8 text takes, by these rules:
//
// - An escape sequence takes no column: ESC "[" ... final byte (CSI),
//   ESC "]" ... BEL or ESC "\" (OSC), and ESC followed by one other character.
// - Control characters (C0, DEL, C1) take none.
// - Combining marks (general categories Mn and Me, which include the
//   variation selectors U+FE00..U+FE0F) and U+200B..U+200D take none.
// - East Asian Wide and Fullwidth characters and characters whose default
//   presentation is emoji take 2.
// - U+FE0F right after a character that is an emoji with a text default
//   ("⏱" U+23F1, "❤" U+2764, ...) makes that character 2 wide: terminals draw
//   "⏱️" as a two-column emoji, so the pair counts 2.
// - Everything else takes 1, including East Asian Ambiguous characters (the
//   block elements and braille patterns of the countdown line) and bytes that
//   are not valid UTF-8 (one column each, as a replacement character).
//
// The character tables come from the Unicode data files, see
// scripts/gen_width_tables.py.
std::size_t display_width(std::string_view text);

// The width of a single code point by the rules above, without the U+FE0F
// rule.
int code_point_width(char32_t cp);

}  // namespace nocto
