// The requests a countdown reads from its endpoint and the replies a client
// reads back. Whatever the bytes: a request that is taken is at most the
// limit, ends with its one line feed and writes back as the same bytes; a
// reply that is taken writes back as the same bytes, carries a report only
// when it says ok, its user name and the names of the processes it waits for
// are printable, and it lists as many of those as its count says, up to the
// limit; what is written from any report is within the limit and reads back
// as that report (a name as "?" when it could not travel, the processes cut
// to the limit and counted).

#include "domain/steer_protocol.hpp"

#include "base/utf8.hpp"
#include "fuzz_check.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace nocto;

namespace {

void check_request(std::string_view data) {
  const std::optional<SteerRequest> request = parse_steer_request(data);
  if (!request) {
    return;
  }
  FUZZ_CHECK(data.size() <= kMaxSteerRequest);
  FUZZ_CHECK(data.find('\n') == data.size() - 1);
  FUZZ_CHECK(format_steer_request(*request) == data);
  FUZZ_CHECK((request->verb == SteerVerb::postpone) == (request->postpone_seconds != 0));
  FUZZ_CHECK(request->postpone_seconds <= kMaxPostponeSeconds);
}

void check_reply(std::string_view data) {
  const std::optional<SteerReply> reply = parse_steer_reply(data);
  if (!reply) {
    return;
  }
  FUZZ_CHECK(data.size() <= kMaxSteerReply);
  FUZZ_CHECK(format_steer_reply(*reply) == data);
  FUZZ_CHECK((reply->answer == SteerAnswer::ok) == reply->report.has_value());
  if (reply->report) {
    const CountdownReport& r = *reply->report;
    FUZZ_CHECK(steer_user_ok(r.user));
    FUZZ_CHECK(r.user.find('\n') == std::string::npos);
    FUZZ_CHECK(r.awaited.size() == std::min<std::size_t>(r.awaited_count, kMaxSteerAwaited));
    for (const ReportedProcess& p : r.awaited) {
      FUZZ_CHECK(steer_process_name_ok(p.name));
    }
  }
}

// After the user's name, a NUL, then how many processes, their count, and
// their names, each ended by a NUL.
void take_processes(std::string_view rest, CountdownReport& report) {
  if (rest.size() < 2) {
    return;
  }
  const std::size_t n = static_cast<unsigned char>(rest[0]) % (kMaxSteerAwaited + 4);
  report.awaited_count = static_cast<unsigned char>(rest[1]) * 0x01010101U;
  rest.remove_prefix(2);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t end = std::min(rest.find('\0'), rest.size());
    report.awaited.push_back(
        {static_cast<std::uint32_t>(i * 7919), std::string(rest.substr(0, end))});
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
}

// What a report reads back as once written.
CountdownReport as_read(CountdownReport report) {
  if (!steer_user_ok(report.user)) {
    report.user = "?";
  }
  const std::size_t all = report.awaited.size();
  if (all > kMaxSteerAwaited) {
    report.awaited.resize(kMaxSteerAwaited);
  }
  for (ReportedProcess& p : report.awaited) {
    if (!steer_process_name_ok(p.name)) {
      p.name = "?";
    }
  }
  if (report.awaited.size() < kMaxSteerAwaited) {
    report.awaited_count = static_cast<std::uint32_t>(report.awaited.size());
  } else {
    report.awaited_count =
        std::max<std::uint32_t>(report.awaited_count, static_cast<std::uint32_t>(all));
  }
  return report;
}

// A report made of the bytes, written and read back.
void check_round_trip(std::string_view data) {
  if (data.size() < 16) {
    return;
  }
  const auto byte = [&data](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  CountdownReport report;
  report.pid = static_cast<std::uint32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
  report.action = kAllPowerActions[byte(4) % 6];
  std::uint64_t left = 0;
  for (std::size_t i = 5; i < 13; ++i) {
    left = left << 8 | byte(i);
  }
  report.left_ms = left;
  report.flush = (byte(13) & 1) != 0;
  if ((byte(14) & 1) != 0) {
    report.target = ClockTime{static_cast<std::uint8_t>(byte(14) % 24),
                              static_cast<std::uint8_t>(byte(15) % 60),
                              static_cast<std::uint8_t>(byte(13) % 60), byte(13) % 60 == 59};
  }
  const std::string_view rest = data.substr(16);
  const std::size_t user_end = std::min(rest.find('\0'), rest.size());
  report.user.assign(rest.substr(0, user_end));
  if (user_end < rest.size()) {
    take_processes(rest.substr(user_end + 1), report);
  }
  const std::string line = format_steer_reply(SteerReply{SteerAnswer::ok, report});
  FUZZ_CHECK(line.size() <= kMaxSteerReply);
  const std::optional<SteerReply> read = parse_steer_reply(line);
  FUZZ_CHECK(read && read->report);
  FUZZ_CHECK(*read->report == as_read(report));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_request(bytes);
  check_reply(bytes);
  check_round_trip(bytes);
  return 0;
}
