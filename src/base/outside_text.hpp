#pragma once

// Text that comes from outside the program (a bus's error reply, a mount
// point, a message of the system) made safe to print: nothing in it can move
// the cursor, retitle or clear the terminal, or break the line it is shown
// on.

#include <string>
#include <string_view>

namespace nocto {

// Whether a backslash stands for itself or is escaped too, for a text whose
// readers take "\ooo" as an escape (the kernel's mount table writes mount
// points that way).
enum class Backslash : bool { kept, escaped };

// text with every control character (C0 U+0000-U+001F, DEL U+007F, C1
// U+0080-U+009F), the line and paragraph separators U+2028 and U+2029, and
// every byte that is not part of well-formed UTF-8 written as a backslash and
// the byte's three octal digits ("\033" for ESC, "\302\233" for U+009B).
// Every other character stays as it came, so that a well-formed text without
// controls comes back unchanged.
std::string terminal_safe(std::string_view text, Backslash backslash = Backslash::kept);

}  // namespace nocto
