/*
 * Prepares the process, gathers the argument words and the platform's services, and passes them to
 * run, whose status becomes the exit status.
 */
#include "cli/command_line.hpp"
#include "console/clock.hpp"
#include "console/countdown_service.hpp"
#include "console/environment.hpp"
#include "console/output.hpp"
#include "input/time_spec.hpp"
#include "main/process.hpp"
#include "main/run.hpp"
#include "system/system_operations.hpp"

int main(int argc, char** argv) {
  using namespace nocto;
  prepare_process();
  const std::vector<std::string> words = process_arguments(argc, argv);

  OutputStream& out = standard_output();
  OutputStream& err = standard_error();
  const Environment& env = process_environment();
  MonotonicClock& clock = system_monotonic_clock();
  // Holds references only; the countdown service is given the same streams, environment and clock
  // as the run itself.
  RunPlatform platform{
      out,
      err,
      env,
      system_local_clock(),
      clock,
      system_countdown_service(out, err, env, clock),
      system_operations(),
  };
  // Kept in a variable so that both streams are flushed before main returns it.
  const int status = run(platform, words);
  // Whatever the outcome, all of standard output reaches the system.
  out.flush();
  err.flush();
  return status;
}
