#pragma once

// The requests another Nocto process sends a running countdown over its
// endpoint, and the countdown's replies: one line each way, in a canonical
// form that reads back to the same bytes.
//
// Request: "nocto/1 status\n", "nocto/1 cancel\n" or "nocto/1 postpone S\n"
// (S whole seconds, 1 to kMaxPostponeSeconds).
// Reply: "nocto/1 ok pid=P action=A left_ms=L flush=F target=T user=U\n"
// (F is 0 or 1; T is HH:MM:SS or "-"; U is the rest of the line), or
// "nocto/1 refused\n", "nocto/1 bad-request\n", "nocto/1 ended\n".
// While the countdown still waits for --after processes, " waiting=N
// after=ID:NAME,ID:NAME" comes before " user=": N processes in all, the
// first min(N, kMaxSteerAwaited) of them listed, each name with "%", ","
// and the space written as "%25", "%2C" and "%20" and nothing else escaped;
// a reply of a countdown whose time runs has neither field.
// Numbers are decimal without sign or leading zeros.

#include "base/result.hpp"
#include "domain/power_action.hpp"
#include "domain/time_spec.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nocto {

inline constexpr std::uint32_t kSteerProtocolVersion = 1;
// The longest request a countdown reads, line feed included; a client that
// sends more without a line feed is answered bad-request and dropped.
inline constexpr std::size_t kMaxSteerRequest = 64;
// The longest user name a reply carries, in bytes.
inline constexpr std::size_t kMaxSteerUser = 256;
// The most awaited processes a reply lists; it counts the others.
inline constexpr std::size_t kMaxSteerAwaited = 16;
// The longest name of an awaited process a reply carries, in bytes.
inline constexpr std::size_t kMaxSteerProcessName = 64;
// The longest reply a client reads: room for the longest of every field,
// names escaped throughout.
inline constexpr std::size_t kMaxSteerReply = 4096;
// The most a single request may postpone by: a year.
inline constexpr std::uint64_t kMaxPostponeSeconds = 366ULL * 24 * 3600;

enum class SteerVerb : std::uint8_t { status, cancel, postpone };

struct SteerRequest {
  SteerVerb verb = SteerVerb::status;
  // For postpone only, 1 to kMaxPostponeSeconds.
  std::uint64_t postpone_seconds = 0;
  friend bool operator==(const SteerRequest&, const SteerRequest&) = default;
};

std::string format_steer_request(const SteerRequest& request);
// Only the canonical form, with its line feed and nothing after it.
std::optional<SteerRequest> parse_steer_request(std::string_view bytes);

// A process a countdown waits for before its time runs.
struct ReportedProcess {
  std::uint32_t pid = 0;
  // Printable UTF-8 without controls, at most kMaxSteerProcessName bytes;
  // "?" for a name that cannot travel.
  std::string name;
  friend bool operator==(const ReportedProcess&, const ReportedProcess&) = default;
};

// What a running countdown says of itself.
struct CountdownReport {
  std::uint32_t pid = 0;
  PowerAction action = PowerAction::lock;
  // Until the end instant, by the clock that counts sleep. While the
  // countdown waits for processes, the least it can still be: the whole
  // time that runs once they have ended for a minute count, the time to the
  // instant for a clock time.
  std::uint64_t left_ms = 0;
  bool flush = false;
  // Present when the countdown runs to a time of day.
  std::optional<ClockTime> target;
  // Who started it: the user name, or the number where the name is unknown.
  // Printable UTF-8 without controls, at most kMaxSteerUser bytes.
  std::string user;
  // While the countdown waits for processes before its time runs: how many
  // it still waits for, and the first kMaxSteerAwaited of them; 0 and none
  // once its time runs.
  std::uint32_t awaited_count = 0;
  std::vector<ReportedProcess> awaited;
  friend bool operator==(const CountdownReport&, const CountdownReport&) = default;
};

enum class SteerAnswer : std::uint8_t {
  // Done; the report describes the countdown after the request.
  ok,
  // The caller may not steer this countdown.
  refused,
  // The request could not be read.
  bad_request,
  // The countdown is already past its end, or cancelled.
  ended,
};

struct SteerReply {
  SteerAnswer answer = SteerAnswer::ok;
  // Present with ok, and only then.
  std::optional<CountdownReport> report;
  friend bool operator==(const SteerReply&, const SteerReply&) = default;
};

// A reply whose user name or process name is not printable UTF-8 or too
// long has it replaced by "?". Only the first kMaxSteerAwaited processes are
// written, and the count is how many are written when that is fewer,
// otherwise at least how many there are; with none, neither is written.
std::string format_steer_reply(const SteerReply& reply);
// Only the canonical form, with its line feed and nothing after it.
std::optional<SteerReply> parse_steer_reply(std::string_view bytes);

// Whether the user name may travel in a reply: valid UTF-8, not empty, at
// most kMaxSteerUser bytes, no control characters.
bool steer_user_ok(std::string_view user);
// The same for the name of an awaited process, at most kMaxSteerProcessName
// bytes.
bool steer_process_name_ok(std::string_view name);

}  // namespace nocto
