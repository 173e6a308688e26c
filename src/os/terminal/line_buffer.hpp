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
  // line has ended. The view is into text or into the buffer, and is good
  // until the next call; with nothing held, whole lines are handed back from
  // text itself, so that a write of whole lines allocates nothing (the Ctrl+C
  // watcher's message is written from a thread that has not allocated yet).
  std::string_view add(std::string_view text);
  // Everything held, line ended or not; the buffer is empty afterwards.
  std::string take();

 private:
  std::string held_;
  // The held text with the lines that completed it, as last handed back.
  std::string ready_;
};

}  // namespace nocto
