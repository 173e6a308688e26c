/*
 * Turns process references, by id or by name, into one list of held processes and words that list
 * for people. Holding stops at the first refusal, and the processes held up to then are released
 * with the local vector. The text built from the held processes is meant to be handed on as the
 * list of the waiting message, which adds the time and falls back to a count where columns are
 * short.
 */
#include "countdown/awaited_processes.hpp"

#include "base/display_width.hpp"
#include "base/outside_text.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <utility>

namespace nocto {

namespace {

std::string quoted(std::string_view text) {
  return "'" + terminal_safe(text) + "'";
}

bool already_held(const HeldProcesses& held, std::uint64_t id) {
  return std::any_of(held.begin(), held.end(),
                     [id](const std::unique_ptr<HeldProcess>& p) { return p->id() == id; });
}

// The false marks a refusal by the system rather than a usage error.
AwaitRefusal system_refusal(const std::string& what, const ProcessHoldError& error) {
  return {false, "cannot wait for " + what + ": " + error.reason};
}

// A name from the system, safe to print; in ASCII mode every byte above 0x7F
// is written as "?".
std::string shown_name(std::string_view name, bool ascii) {
  std::string text = terminal_safe(name);
  if (ascii) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; }, '?');
  }
  return text;
}

}  // namespace

Result<HeldProcesses, AwaitRefusal> hold_awaited(ProcessWatch& watch,
                                                 const std::vector<ProcessRef>& refs) {
  HeldProcesses held;
  for (const ProcessRef& ref : refs) {
    if (ref.id) {
      const std::string id = std::to_string(*ref.id);
      // Checked before holding: a wait for this process itself could never end.
      if (*ref.id == watch.own_id()) {
        return make_err(AwaitRefusal{true, "process " + id + " is this Nocto itself"});
      }
      if (already_held(held, *ref.id)) {
        continue;
      }
      Result<std::unique_ptr<HeldProcess>, ProcessHoldError> one = watch.hold_id(*ref.id);
      if (!one) {
        if (one.error().kind == ProcessHoldError::Kind::not_found) {
          return make_err(AwaitRefusal{true, "no process with the id " + id + " is running"});
        }
        return make_err(system_refusal("process " + id, one.error()));
      }
      held.push_back(std::move(one).value());
      continue;
    }
    Result<HeldProcesses, ProcessHoldError> named = watch.hold_named(ref.name);
    if (!named) {
      return make_err(system_refusal("processes named " + quoted(ref.name), named.error()));
    }
    if (named.value().empty()) {
      return make_err(AwaitRefusal{true, "no process named " + quoted(ref.name) + " is running"});
    }
    // A name can match a process already held by id; that second hold is dropped with the result.
    for (std::unique_ptr<HeldProcess>& process : named.value()) {
      if (!already_held(held, process->id())) {
        held.push_back(std::move(process));
      }
    }
  }
  // Counted after duplicates are dropped, so exactly the capacity still passes.
  if (held.size() > watch.wait_capacity()) {
    return make_err(
        AwaitRefusal{true, "--after names " + std::to_string(held.size()) + " processes; at most " +
                               std::to_string(watch.wait_capacity()) + " can be waited for"});
  }
  return held;
}

std::string awaited_list(std::span<const std::unique_ptr<HeldProcess>> processes, bool ascii) {
  std::vector<bool> listed(processes.size(), false);
  std::string text;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    if (listed[i]) {
      continue;
    }
    const std::string& name = processes[i]->name();
    if (!text.empty()) {
      text += ", ";
    }
    text += shown_name(name, ascii);
    text += " (";
    // For a (1), b (2), a (3), the first pass writes "a (1, 3)" and marks both, the next writes "b
    // (2)", and the third is skipped.
    for (std::size_t j = i; j < processes.size(); ++j) {
      if (listed[j] || processes[j]->name() != name) {
        continue;
      }
      listed[j] = true;
      if (j != i) {
        text += ", ";
      }
      append_decimal(text, processes[j]->id());
    }
    text += ')';
  }
  return text;
}

void append_waiting_message(std::string& out, std::string_view list, std::size_t count,
                            std::uint64_t seconds_waited, bool ascii, std::size_t columns) {
  const std::string_view ellipsis = ascii ? "..." : "\u2026";
  std::string waited = "  ";
  // Minutes run past 59: 3725 seconds give 62:05.
  append_decimal(waited, seconds_waited / 60);
  waited += ':';
  append_two_digits(waited, seconds_waited % 60);
  waited += " waited  ";

  constexpr std::string_view kWaiting = "waiting for ";
  // Columns, not bytes: the single-character ellipsis takes one. At 0:05 this is 12 + 1 + 15 = 28,
  // leaving 52 of 80 columns for the list.
  const std::size_t around = kWaiting.size() + (ascii ? 3 : 1) + waited.size();
  out += kWaiting;
  // A single process keeps its name even when too wide.
  if (count > 1 && around + display_width(list) > columns) {
    append_decimal(out, count);
    out += " processes";
  } else {
    out += list;
  }
  out += ellipsis;
  out += waited;
}

}  // namespace nocto
