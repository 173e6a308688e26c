/*
 * Formats a bus error as "message (name)", or the bare name without a message.
 */
#include "os/logind_bus.hpp"

namespace nocto {

std::string bus_error_text(const BusError& error) {
  if (error.message.empty()) {
    return error.name;
  }
  return error.message + " (" + error.name + ")";
}

}  // namespace nocto
