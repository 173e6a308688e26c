/*
 * Carries out one steering command by asking the user's running countdowns through their endpoints
 * and turning the replies into text or JSON and an exit status. Each exchange goes through ask,
 * which sorts its result into a Reached. A survey asks the listed endpoints one after another for
 * their status; the status command prints what came back, while cancel and postpone use it to find
 * the one pending countdown when no process id was given. No lock is held between the survey and
 * the request that follows, so a countdown can end in between and the second reply is judged
 * afresh.
 */
#include "app/steer.hpp"

#include "app/version.hpp"
#include "base/outside_text.hpp"
#include "base/text.hpp"
#include "domain/exit_status.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace nocto {

namespace {

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    // Where char is signed, a byte of a UTF-8 sequence is negative and would pass the test for
    // control characters below; the cast prevents that.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      // An escape is six characters and the terminating null, since c is at most 0x7F here.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += ch;
    }
  }
  out += '"';
}

// Minutes are not folded into hours and a started second is dropped: 7200000 ms gives "120:00",
// 59999 ms gives "0:59".
void append_left(std::string& out, std::uint64_t left_ms) {
  const std::uint64_t seconds = left_ms / 1000;
  append_decimal(out, seconds / 60);
  out += ':';
  append_two_digits(out, seconds % 60);
}

// "sleep (4242, 4250), rsync (4301)" of the processes a report lists, each
// name once with its ids, and " and 3 more" for those it only counts.
std::string reported_list(const CountdownReport& report) {
  const std::vector<ReportedProcess>& listed = report.awaited;
  // Marks the entries already printed under an earlier entry of the same name, so the names keep
  // the order of their first appearance: a (1), b (2), a (3) becomes "a (1, 3), b (2)".
  std::vector<bool> done(listed.size(), false);
  std::string text;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (done[i]) {
      continue;
    }
    if (!text.empty()) {
      text += ", ";
    }
    text += terminal_safe(listed[i].name) + " (";
    // Starts at i itself, so the first id is written by the same loop as the later ones and only
    // those get a comma before them.
    for (std::size_t j = i; j < listed.size(); ++j) {
      if (done[j] || listed[j].name != listed[i].name) {
        continue;
      }
      done[j] = true;
      if (j != i) {
        text += ", ";
      }
      append_decimal(text, listed[j].pid);
    }
    text += ')';
  }
  // The count covers the listed processes too: 7 counted with 4 listed gives " and 3 more". The
  // comparison also keeps the unsigned subtraction from wrapping when the count is the smaller
  // one.
  if (report.awaited_count > listed.size()) {
    text += " and " + std::to_string(report.awaited_count - listed.size()) + " more";
  }
  return text;
}

// "59:59 left"; while the countdown waits for processes, "waiting for sleep
// (4242), then 5:00 left" for a minute count, or "..., at least 59:59 left"
// for a clock time, which the processes may outlast.
void append_time_left(std::string& out, const CountdownReport& report) {
  if (!report.awaited.empty()) {
    out += "waiting for " + reported_list(report);
    out += report.target ? ", at least " : ", then ";
  }
  append_left(out, report.left_ms);
  out += " left";
}

// What a reply of one countdown came to.
struct Reached {
  std::uint32_t pid = 0;
  std::optional<SteerReply> reply;
  bool denied = false;
  bool failed = false;
};

// Sends one request and leaves at most one of reply, denied and failed set. An exchange error that
// is neither denied nor failed sets none of them, which steer_one reads as a countdown that has
// ended.
Reached ask(EndpointClient& client, const FoundEndpoint& where, const SteerRequest& request) {
  Reached reached;
  reached.pid = where.pid;
  Result<std::string, ExchangeFailure> answered =
      client.exchange(where, format_steer_request(request), kMaxSteerReply);
  if (!answered) {
    reached.denied = answered.error() == ExchangeFailure::denied;
    reached.failed = answered.error() == ExchangeFailure::failed;
    return reached;
  }
  reached.reply = parse_steer_reply(answered.value());
  // A reply that does not parse counts as no answer, the same as a failed exchange.
  reached.failed = !reached.reply;
  // The process behind the endpoint is the one named by it.
  if (reached.reply && reached.reply->report && reached.reply->report->pid != where.pid) {
    reached.reply.reset();
    reached.failed = true;
  }
  return reached;
}

// Pairs a report with the instant its time runs out, taken as the local clock's stamp left_ms from
// now. Without a stamp the countdown is still shown, only without its date.
ShownCountdown shown(LocalClock& clock, const CountdownReport& report) {
  ShownCountdown countdown{report, std::nullopt};
  // A minute count's end is not known until the processes have ended.
  if (!report.awaited.empty() && !report.target) {
    return countdown;
  }
  Result<WallStamp, std::string> set =
      clock.stamp_in(std::chrono::milliseconds(static_cast<std::int64_t>(report.left_ms)));
  if (set) {
    countdown.set = set.value();
  }
  return countdown;
}

// Only a failure is worth a warning: a denial is carried on in Survey::refused, and a countdown
// that ended since the listing is simply left out.
void warn_unanswered(OutputStream& err, const Reached& reached) {
  if (reached.failed) {
    (void)err.write("Warning: the countdown " + std::to_string(reached.pid) + " did not answer\n");
  }
}

struct Survey {
  std::vector<Reached> reached;
  std::vector<ShownCountdown> pending;
  // Set when at least one endpoint denied the exchange or answered refused, even if others replied
  // normally; it matters only when pending stays empty.
  bool refused = false;
};

// Asks every countdown of this user what it is.
Result<Survey, std::string> survey(SteerDependencies& p) {
  Result<std::vector<FoundEndpoint>, std::string> found = p.client.list();
  if (!found) {
    return make_err(std::move(found).error());
  }
  Survey result;
  for (const FoundEndpoint& where : found.value()) {
    Reached reached = ask(p.client, where, SteerRequest{SteerVerb::status, 0});
    warn_unanswered(p.err, reached);
    if (reached.denied || (reached.reply && reached.reply->answer == SteerAnswer::refused)) {
      result.refused = true;
    }
    // Only a reply that carries a report makes a countdown pending; the outcome is kept in reached
    // either way.
    if (reached.reply && reached.reply->report) {
      result.pending.push_back(shown(p.local_clock, *reached.reply->report));
    }
    // The move comes last because the lines above still read reached.
    result.reached.push_back(std::move(reached));
  }
  return result;
}

// With nothing pending, the JSON form still writes a whole document with an empty list, so a
// script can parse the output whatever the exit status.
int status(SteerDependencies& p, const SteerCommand& command) {
  Result<Survey, std::string> found = survey(p);
  if (!found) {
    (void)p.err.write("Error: " + found.error() + "\n");
    return kExitFailure;
  }
  const Survey& s = found.value();
  const bool written =
      command.json ? p.out.write(status_json(s.pending))
                   : p.out.write(s.pending.empty() ? std::string("No countdown is pending.\n")
                                                   : status_text(s.pending));
  // A failed write decides the status before the findings do, since the caller never got the
  // answer.
  if (!written) {
    return kExitFailure;
  }
  if (!s.pending.empty()) {
    return kExitSuccess;
  }
  // Nothing to show because access was refused is told apart from nothing running at all.
  return s.refused ? kExitRefused : kExitNothingPending;
}

// Picks one target, sends it the cancel or postpone, and turns the answer into a message and an
// exit status. Errors and refusals go to err; only the confirmation goes to out.
int steer_one(SteerDependencies& p, const SteerCommand& command) {
  // The request carries seconds: a postponement by 5 minutes is sent as 300, a cancel sends 0.
  const SteerRequest request = command.kind == SteerCommand::Kind::cancel
                                   ? SteerRequest{SteerVerb::cancel, 0}
                                   : SteerRequest{SteerVerb::postpone, command.minutes * 60};
  Result<std::vector<FoundEndpoint>, std::string> found = p.client.list();
  if (!found) {
    (void)p.err.write("Error: " + found.error() + "\n");
    return kExitFailure;
  }
  std::optional<FoundEndpoint> target;
  // A given process id skips the survey, so no other countdown is asked and none of them can print
  // a warning.
  if (command.pid) {
    for (const FoundEndpoint& where : found.value()) {
      if (where.pid == *command.pid) {
        target = where;
      }
    }
    if (!target) {
      (void)p.err.write("No countdown of this user runs as process " +
                        std::to_string(*command.pid) + ".\n");
      return kExitNothingPending;
    }
  } else {
    Result<Survey, std::string> surveyed = survey(p);
    if (!surveyed) {
      (void)p.err.write("Error: " + surveyed.error() + "\n");
      return kExitFailure;
    }
    const Survey& s = surveyed.value();
    if (s.pending.empty()) {
      (void)p.err.write("No countdown is pending.\n");
      return s.refused ? kExitRefused : kExitNothingPending;
    }
    // With several pending, nothing is sent: the list is printed so that the user can choose, and
    // the command must be repeated with an id.
    if (s.pending.size() > 1) {
      (void)p.err.write("Several countdowns are pending; name one by its process id:\n" +
                        status_text(s.pending));
      return kExitRefused;
    }
    // Matching by process id works because ask drops a reply whose report names another process
    // than its endpoint.
    for (const FoundEndpoint& where : found.value()) {
      if (where.pid == s.pending.front().report.pid) {
        target = where;
      }
    }
    if (!target) {
      return kExitNothingPending;
    }
  }
  const Reached reached = ask(p.client, *target, request);
  const std::string who = "countdown " + std::to_string(target->pid);
  if (reached.denied) {
    (void)p.err.write("Refused: the " + who + " is not this user's.\n");
    return kExitRefused;
  }
  // No reply and no denial leaves two cases: a failed exchange, which is an error, or an endpoint
  // whose countdown is gone, which gives the same result as the answer ended below.
  if (!reached.reply) {
    if (reached.failed) {
      (void)p.err.write("Error: the " + who + " did not answer.\n");
      return kExitFailure;
    }
    (void)p.err.write("The " + who + " has ended.\n");
    return kExitNothingPending;
  }
  switch (reached.reply->answer) {
    case SteerAnswer::refused:
      (void)p.err.write("Refused: the " + who + " is not this user's.\n");
      return kExitRefused;
    case SteerAnswer::bad_request:
      (void)p.err.write("Error: the " + who + " could not take the request.\n");
      return kExitUsage;
    case SteerAnswer::ended:
      (void)p.err.write("The " + who + " has ended.\n");
      return kExitNothingPending;
    case SteerAnswer::ok:
      break;
  }
  const CountdownReport& report = *reached.reply->report;
  std::string text;
  if (command.kind == SteerCommand::Kind::cancel) {
    text = "Cancelled " + std::string(keyword(report.action)) + " (pid " +
           std::to_string(report.pid) + ").\n";
  } else {
    text = "Postponed " + std::string(keyword(report.action)) + " (pid " +
           std::to_string(report.pid) + ") by " + minutes_text(command.minutes) + ": ";
    // The time left comes from the countdown's own reply to the postponement, not from a sum
    // worked out here.
    append_time_left(text, report);
    text += ".\n";
  }
  return p.out.write(text) ? kExitSuccess : kExitFailure;
}

}  // namespace

std::string civil_text(std::int64_t seconds, char separator) {
  const std::chrono::sys_seconds at{std::chrono::seconds(seconds)};
  // Rounding down, not toward zero, keeps the time of day within 0 to 86399 for instants before
  // the epoch too: -1 gives 1969-12-31 23:59:59.
  const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::year_month_day date{day};
  // Split below into hours, minutes and seconds: 52200 gives 52200 / 3600 = 14, 870 % 60 = 30 and
  // 0, so 14:30:00.
  const std::int64_t of_day = (at - day).count();
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u%c%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), separator,
                static_cast<int>(of_day / 3600), static_cast<int>(of_day / 60 % 60),
                static_cast<int>(of_day % 60));
  return text;
}

std::string offset_text(std::int64_t seconds) {
  const char sign = seconds < 0 ? '-' : '+';
  // The sign is taken off first so that the division and remainder work on a positive number:
  // -34200 gives 570 minutes, so "-09:30". Odd seconds are dropped.
  const std::int64_t minutes = (seconds < 0 ? -seconds : seconds) / 60;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", sign, static_cast<int>(minutes / 60),
                static_cast<int>(minutes % 60));
  return text;
}

std::string status_text(const std::vector<ShownCountdown>& countdowns) {
  std::string out;
  for (const ShownCountdown& c : countdowns) {
    const CountdownReport& r = c.report;
    out += "PID " + std::to_string(r.pid) + ": " + std::string(keyword(r.action));
    if (c.set) {
      // The local stamp counts local wall time as if it were UTC, so its distance from the UTC
      // stamp is the offset: 14:30 against 13:30 is 3600 seconds, "+01:00".
      out += " at " + civil_text(c.set->local) + " " + offset_text(c.set->local - c.set->utc) +
             " (" + civil_text(c.set->utc) + " UTC)";
    }
    out += ", ";
    append_time_left(out, r);
    out += ", flush ";
    out += r.flush ? "yes" : "no";
    out += ", started by " + terminal_safe(r.user) + "\n";
  }
  return out;
}

std::string status_json(const std::vector<ShownCountdown>& countdowns) {
  std::string out =
      "{\"version\": " + std::to_string(kSteerProtocolVersion) + ", \"countdowns\": [";
  bool first = true;
  for (const ShownCountdown& c : countdowns) {
    const CountdownReport& r = c.report;
    out += first ? "\n  " : ",\n  ";
    first = false;
    out += "{\"pid\": " + std::to_string(r.pid) + ", \"action\": ";
    append_json_string(out, keyword(r.action));
    out += ", \"set_local\": ";
    if (c.set) {
      append_json_string(out,
                         civil_text(c.set->local, 'T') + offset_text(c.set->local - c.set->utc));
      out += ", \"set_utc\": ";
      append_json_string(out, civil_text(c.set->utc, 'T') + "Z");
    } else {
      // Both keys are written even without an instant, so each object has the same set of keys.
      out += "null, \"set_utc\": null";
    }
    out += ", \"left_ms\": " + std::to_string(r.left_ms);
    out += ", \"left_seconds\": " + std::to_string(r.left_ms / 1000);
    out += ", \"flush\": ";
    out += r.flush ? "true" : "false";
    out += ", \"target\": ";
    if (r.target) {
      append_json_string(out, format_clock_time(*r.target));
    } else {
      out += "null";
    }
    out += ", \"user\": ";
    append_json_string(out, r.user);
    out += ", \"phase\": ";
    // The phase follows from the awaited list alone, the same test that append_time_left uses for
    // its wording.
    out += r.awaited.empty() ? "\"counting\"" : "\"waiting\"";
    out += ", \"waiting_for\": [";
    for (std::size_t i = 0; i < r.awaited.size(); ++i) {
      out += i == 0 ? "{\"pid\": " : ", {\"pid\": ";
      append_decimal(out, r.awaited[i].pid);
      out += ", \"name\": ";
      append_json_string(out, r.awaited[i].name);
      out += '}';
    }
    out += "], \"waiting_count\": ";
    // The larger of the two numbers is written so that the count is never below the length of the
    // list above; with an empty list it is 0 whatever the report counts.
    append_decimal(
        out, r.awaited.empty() ? 0 : std::max<std::uint64_t>(r.awaited_count, r.awaited.size()));
    out += "}";
  }
  // An empty list closes on the same line as it opened; otherwise the bracket goes on a line of
  // its own after the last object.
  out += first ? "]}\n" : "\n]}\n";
  return out;
}

// The version is answered without touching an endpoint, so it works with no countdown running.
// Cancel and postpone share steer_one, which tells them apart by the kind.
int run_steer_command(SteerDependencies& p, const SteerCommand& command) {
  switch (command.kind) {
    case SteerCommand::Kind::version:
      return p.out.write("nocto " NOCTO_VERSION "\n") ? kExitSuccess : kExitFailure;
    case SteerCommand::Kind::status:
      return status(p, command);
    case SteerCommand::Kind::cancel:
    case SteerCommand::Kind::postpone:
      break;
  }
  return steer_one(p, command);
}

}  // namespace nocto
