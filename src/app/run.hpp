#pragma once

// One run of the program, from the banner to the action, over the
// dependencies main hands it.

#include "actions/system_operations.hpp"
#include "app/trail_steer_events.hpp"
#include "countdown/countdown_service.hpp"
#include "domain/exit_status.hpp"
#include "domain/time_spec.hpp"
#include "os/endpoint/endpoint.hpp"
#include "os/process/environment.hpp"
#include "os/terminal/output.hpp"
#include "os/time/local_clock.hpp"
#include "os/time/monotonic_clock.hpp"
#include "os/trail/trail.hpp"

#include <string>
#include <vector>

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
  // Where the plan's events are recorded.
  Trail& trail;
  // Where the commands that steer a running countdown find it; without it
  // they fail.
  EndpointClient* endpoints = nullptr;
  // Where the countdown's steering is recorded, told the plan before the
  // countdown starts; the same that the countdown service tells.
  TrailSteerEvents* steer_trail = nullptr;
};

// One run, from the banner to the action, or one command that steers a
// running countdown (no banner: its output is for scripts as much as for
// people); returns the exit status. words[0] is the program's name as
// invoked.
int run(RunDependencies& platform, const std::vector<std::string>& words);

}  // namespace nocto
