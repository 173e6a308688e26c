#pragma once

// The processes a run waits for before its countdown: held from the start,
// and named in the summary, on the line and in the title.

#include "base/result.hpp"
#include "domain/process_ref.hpp"
#include "os/process/process_watch.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nocto {

using HeldProcesses = std::vector<std::unique_ptr<HeldProcess>>;

// Why the processes could not all be held.
struct AwaitRefusal {
  // The command line names something that is not running, or this process
  // itself: a usage error. Otherwise the system refused.
  bool usage = true;
  std::string message;
};

// Every process the references name, each held once, in the order named. A
// reference that matches nothing running refuses the whole command line:
// a typo must never lead to an action at once.
Result<HeldProcesses, AwaitRefusal> hold_awaited(ProcessWatch& watch,
                                                 const std::vector<ProcessRef>& refs);

// "ffmpeg (4242, 4250), rsync (4301)": each name once, in the order first
// held, with the ids of its processes; made safe to print, and in ASCII mode
// with nothing above 0x7F.
std::string awaited_list(std::span<const std::unique_ptr<HeldProcess>> processes, bool ascii);

// The waiting line's message: "waiting for " and the list, an ellipsis and
// the time waited ("  12:34 waited  "); "3 processes" in place of the list
// when the line would not fit within columns.
void append_waiting_message(std::string& out, std::string_view list, std::size_t count,
                            std::uint64_t seconds_waited, bool ascii, std::size_t columns);

}  // namespace nocto
