#pragma once

#include <string>
#include <vector>

#include "console/clock.hpp"
#include "console/countdown_service.hpp"
#include "console/environment.hpp"
#include "console/output.hpp"
#include "input/time_spec.hpp"
#include "system/system_operations.hpp"

namespace nocto {

// Everything a run reaches outside itself.
struct RunPlatform {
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
int run(RunPlatform& platform, const std::vector<std::string>& words);

}  // namespace nocto
