/*
 * Passes both parts through terminal_safe before testing them, so a part left empty by it adds no
 * stray parentheses.
 */
#include "os/dbus/bus_error.hpp"

#include "base/outside_text.hpp"

namespace nocto {

std::string bus_error_text(const BusError& error) {
  std::string name = terminal_safe(error.name);
  std::string message = terminal_safe(error.message);
  if (message.empty()) {
    return name;
  }
  if (name.empty()) {
    return message;
  }
  return message + " (" + name + ")";
}

}  // namespace nocto
