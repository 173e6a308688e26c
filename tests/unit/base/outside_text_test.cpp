/*
 * Checks that terminal_safe turns control characters and malformed UTF-8 into backslash escapes of
 * three octal digits per byte, and keeps other text as it is.
 */
#include "base/outside_text.hpp"

#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

struct SafeCase {
  const char* what;
  std::string text;
  std::string shown;
};

TEST(TerminalSafe, EveryControlAndStrayByteIsEscapedAndTheRestKept) {
  // A C1 control is escaped as both of its bytes, so U+009B becomes \302\233, while U+00A0, just
  // past that range, is kept. Some literals are split because a hex escape would otherwise swallow
  // the digits or letters after it.
  const SafeCase cases[] = {
      {"plain text", "Permission denied", "Permission denied"},
      {"non-ASCII text", "Zugriff verweigert \xe2\x80\x94 \xf0\x9f\x94\x92",
       "Zugriff verweigert \xe2\x80\x94 \xf0\x9f\x94\x92"},
      {"line feed and carriage return", "one\ntwo\r", "one\\012two\\015"},
      {"NUL and tab", std::string("a\0b\tc", 5), "a\\000b\\011c"},
      {"clear screen", "\x1b[2J\x1b[H", "\\033[2J\\033[H"},
      {"OSC title", "\x1b]0;owned\x07", "\\033]0;owned\\007"},
      {"DEL", "x\x7f", "x\\177"},
      {"C1 CSI and OSC",
       "\xc2\x9b"
       "31m\xc2\x9d"
       "0;t\xc2\x9c",
       "\\302\\23331m\\302\\2350;t\\302\\234"},
      {"first and last C1", "\xc2\x80\xc2\x9f\xc2\xa0", "\\302\\200\\302\\237\xc2\xa0"},
      {"line and paragraph separators",
       "a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a\\342\\200\\250b\\342\\200\\251"},
      {"raw 8-bit CSI",
       "\x9b"
       "2J",
       "\\2332J"},
      {"truncated sequence", "\xe2\x80", "\\342\\200"},
      {"overlong slash", "\xc0\xaf", "\\300\\257"},
      {"backslash kept", "C:\\dir", "C:\\dir"},
  };
  for (const SafeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(terminal_safe(c.text), c.shown);
  }
}

TEST(TerminalSafe, ABackslashIsEscapedWhenItWouldReadAsAnEscape) {
  // Without Backslash::escaped the typed \012 and the real line feed would come out the same. Here
  // the backslash becomes \134.
  EXPECT_EQ(terminal_safe("a\\012b\n", Backslash::escaped), "a\\134012b\\012");
}

}  // namespace
}  // namespace nocto
