#pragma once

// One run of the program, from the banner to the action, over the
// dependencies main hands it.

#include <string>
#include <vector>

#include "actions/system_operations.hpp"
#include "countdown/countdown_service.hpp"
#include "domain/exit_status.hpp"
#include "domain/time_spec.hpp"
#include "os/environment.hpp"
#include "os/local_clock.hpp"
#include "os/monotonic_clock.hpp"
#include "os/output.hpp"

namespace nocto {

// Everything a run reaches outside itself.
struct RunDependencies {
  OutputStream& out;
  OutputStream& err;
  const Environment& env;
  LocalClock& local_clock;
  MonotonicClock& clock;
  CountdownService& countdown;
  SystemOperations& system;
};

// One run, from the banner to the action; returns the exit status. words[0]
// is the program's name as invoked.
int run(RunDependencies& platform, const std::vector<std::string>& words);

}  // namespace nocto
