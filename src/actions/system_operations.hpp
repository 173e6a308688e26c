#pragma once

// The two operations that act on the machine, implemented once per platform.

#include "actions/preflight.hpp"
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
  // Whether the system will let the action happen, asked before anything
  // else so that the user learns it while still there.
  virtual Preflight check_power_action(const ActionPlan& plan) = 0;
  // Performs the action (with force, closing what stands in the way without
  // asking, where the system offers that); on failure the error's display
  // text. reason says who asked for it and for when, where the system
  // records why it shut down (Windows' event 1074); elsewhere it is not used.
  virtual Status<std::string> execute_power_action(PowerAction action, bool force,
                                                   std::string_view reason) = 0;
  // Writes out the file-system buffers of every volume, printing progress to
  // out; on failure (no volume flushed, some failed) the failure text.
  virtual Status<std::string> flush_file_system(OutputStream& out) = 0;
};

// The operations of this machine.
SystemOperations& system_operations();

}  // namespace nocto
