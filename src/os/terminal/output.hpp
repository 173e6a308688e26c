#pragma once

// The process's standard output and standard error as output streams.

#include "base/styled_text.hpp"

#include <string>
#include <string_view>

namespace nocto {

// One of the process's two output streams. Writes are all-or-nothing from the
// caller's point of view: a failed write (a closed pipe, say) is reported by
// the return value and may be ignored; it never ends the process. Standard
// output is line-buffered, standard error unbuffered, and both are safe to
// use from more than one thread.
class OutputStream {
 public:
  virtual ~OutputStream() = default;

  virtual bool write(std::string_view text) = 0;
  // Writes styled text with its styles shown. The default is SGR sequences;
  // a console that cannot take them shows the styles by other means.
  virtual bool write_styled(const StyledText& text) { return write(ansi_text(text)); }
  // Passes whatever is buffered to the system. Whether every write since the
  // stream was made reached it: once one has failed (a closed stream, a full
  // disk), this stays false, so that a command can tell that its answer was
  // not delivered.
  virtual bool flush() { return true; }
  virtual bool is_terminal() const = 0;
};

// The process's standard output (line-buffered) and standard error
// (unbuffered).
OutputStream& standard_output();
OutputStream& standard_error();

}  // namespace nocto
