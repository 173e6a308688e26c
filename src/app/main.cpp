#include "actions/system_operations.hpp"
#include "app/run.hpp"
#include "app/trail_steer_events.hpp"
#include "cli/command_line.hpp"
#include "countdown/countdown_service.hpp"
#include "domain/time_spec.hpp"
#include "os/ctrl_c/ctrl_c_platform.hpp"
#include "os/endpoint/endpoint.hpp"
#include "os/process/arguments.hpp"
#include "os/process/environment.hpp"
#include "os/process/process.hpp"
#include "os/process/process_watch.hpp"
#include "os/session/desktop_notice.hpp"
#include "os/session/idle_inhibitor.hpp"
#include "os/terminal/console_api.hpp"
#include "os/terminal/console_modes.hpp"
#include "os/terminal/cursor.hpp"
#include "os/terminal/output.hpp"
#include "os/time/local_clock.hpp"
#include "os/time/monotonic_clock.hpp"
#include "os/trail/trail.hpp"
#include "os/window/console_window.hpp"

int main(int argc, char** argv) {
  using namespace nocto;
  prepare_process();
  const std::vector<std::string> words = process_arguments(argc, argv);

  OutputStream& out = standard_output();
  OutputStream& err = standard_error();
  const Environment& env = process_environment();
  MonotonicClock& clock = system_monotonic_clock();
  TrailSteerEvents steer_trail(system_trail());
  // Console mode changes go through the process's console, which puts them
  // back before main returns.
  const std::unique_ptr<CountdownService> countdown = make_console_countdown_service(
      out, err, env, clock, process_console_api(), system_console_cursor(),
      system_ctrl_c_platform(), system_idle_inhibitor(), system_console_window(),
      system_desktop_notice(), system_process_watch(), system_countdown_endpoint(), &steer_trail);
  RunDependencies platform{
      out,
      err,
      env,
      system_local_clock(),
      clock,
      *countdown,
      system_operations(),
      system_trail(),
      &system_endpoint_client(),
      &steer_trail,
  };
  const int status = run(platform, words);
  // Whatever the outcome, all of standard output reaches the system.
  out.flush();
  err.flush();
  // The console modes changed on the way (escape sequences on the output
  // handles) are the window's, not this process's: put them back for the
  // shell and whatever runs next.
  process_console_api().restore_console_modes();
  return status;
}
