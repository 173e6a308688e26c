#pragma once

// The text a line-buffered stream holds back until its line ends.

#include <string>
#include <string_view>

namespace nocto {

// Text waiting for its line feed. The stream passes on what add hands back
// and keeps the rest here until a later write ends the line or a flush takes
// it.
class LineBuffer {
 public:
  // Appends text and hands back every line now complete: all held text up to
  // and including the last line feed, which leaves the buffer. Empty when no
  // line has ended.
  std::string add(std::string_view text);
  // Everything held, line ended or not; the buffer is empty afterwards.
  std::string take();

 private:
  std::string held_;
};

}  // namespace nocto
