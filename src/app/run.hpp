#pragma once

#include <string>
#include <vector>

#include "actions/system_operations.hpp"
#include "countdown/countdown_service.hpp"
#include "domain/time_spec.hpp"
#include "os/environment.hpp"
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

// Exit statuses of a run.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// One run, from the banner to the action; returns the exit status. words[0]
// is the program's name as invoked.
int run(RunDependencies& platform, const std::vector<std::string>& words);

}  // namespace nocto
