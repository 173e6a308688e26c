// The requests a countdown reads from its endpoint and the replies a client
// reads back. Whatever the bytes: a request that is taken is at most the
// limit, ends with its one line feed and writes back as the same bytes; a
// reply that is taken writes back as the same bytes, carries a report only
// when it says ok, and its user name is printable; what is written from any
// report reads back as that report (its name as "?" when it could not
// travel).

#include "domain/steer_protocol.hpp"

#include "base/utf8.hpp"
#include "fuzz_check.hpp"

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
    FUZZ_CHECK(steer_user_ok(reply->report->user));
    FUZZ_CHECK(reply->report->user.find('\n') == std::string::npos);
  }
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
  report.user.assign(data.substr(16));
  const std::string line = format_steer_reply(SteerReply{SteerAnswer::ok, report});
  const std::optional<SteerReply> read = parse_steer_reply(line);
  FUZZ_CHECK(read && read->report);
  if (!steer_user_ok(report.user)) {
    report.user = "?";
  }
  FUZZ_CHECK(*read->report == report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_request(bytes);
  check_reply(bytes);
  check_round_trip(bytes);
  return 0;
}
