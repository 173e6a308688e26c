#pragma once

// How a failed bus call is reported, whatever was called.

#include <string>

namespace nocto {

// A D-Bus error reply, or a local failure of the call: no name then, and the
// message says what went wrong.
struct BusError {
  std::string name;
  std::string message;
};

// The message and the error's name in parentheses, the name alone when
// there is no message, the message alone when there is no name. Both come
// from outside the program, and are shown on one line without controls.
std::string bus_error_text(const BusError& error);

}  // namespace nocto
