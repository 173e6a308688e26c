#pragma once

// The texts a run prints around the countdown: the banner, the plan summary,
// the immediate notice and the announcement when the time is up.

#include "cli/command_line.hpp"
#include "domain/power_action.hpp"
#include "domain/time_spec.hpp"
#include "os/terminal/output.hpp"

#include <string_view>

namespace nocto {

void print_banner(OutputStream& out);
// The plan, in the form of the time argument; schedule matters only for a
// clock time. awaited names the processes the countdown waits for ("ffmpeg
// (4242), rsync (4301)"); its line is left out when there are none.
void print_plan_summary(OutputStream& out, const CliOptions& options, const Schedule& schedule,
                        std::string_view awaited = {});
void print_immediate_notice(OutputStream& out, PowerAction action, bool ascii);
void announce_times_up(OutputStream& out, PowerAction action, bool ascii);

}  // namespace nocto
