#pragma once

// The two operations that act on the machine, implemented once per platform.

#include "base/result.hpp"
#include "domain/power_action.hpp"
#include "os/terminal/output.hpp"

#include <string>
#include <string_view>

namespace nocto {

// The two operations that act on the machine.
class SystemOperations {
 public:
  virtual ~SystemOperations() = default;
  // Performs the action; on failure the error's display text. reason says
  // who asked for it and for when, where the system records why it shut
  // down (Windows' event 1074); elsewhere it is not used.
  virtual Status<std::string> execute_power_action(PowerAction action, std::string_view reason) = 0;
  // Writes out the file-system buffers of every volume, printing progress to
  // out; on failure (no volume flushed, some failed) the failure text.
  virtual Status<std::string> flush_file_system(OutputStream& out) = 0;
};

// The operations of this machine.
SystemOperations& system_operations();

}  // namespace nocto
