/*
 * Builds one syslog line in memory from the caller's values alone, header first and then the
 * cleaned text; it reads no clock and sends nothing.
 */
#include "os/trail/syslog_datagram.hpp"

#include "base/text.hpp"

#include <array>

namespace nocto {

namespace {

// The severity takes the low three bits, so the facility sits above them: 8 | 5 gives 13 for a
// notice.
constexpr std::uint32_t kFacilityUser = 1 << 3;

}  // namespace

std::uint32_t syslog_priority(TrailLevel level) {
  switch (level) {
    case TrailLevel::error:
      return kFacilityUser | 3;
    case TrailLevel::warning:
      return kFacilityUser | 4;
    case TrailLevel::notice:
      break;
  }
  return kFacilityUser | 5;
}

std::string syslog_datagram(TrailLevel level, const SyslogTime& time, std::uint32_t pid,
                            std::string_view line) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string out = "<";
  append_decimal(out, syslog_priority(level));
  out += '>';
  // A month out of range falls back to Jan, which keeps the index inside the table.
  out += kMonths[(time.month >= 1 && time.month <= 12) ? time.month - 1 : 0];
  out += ' ';
  if (time.day < 10) {
    out += ' ';
  }
  append_decimal(out, time.day);
  out += ' ';
  append_two_digits(out, time.hour);
  out += ':';
  append_two_digits(out, time.minute);
  out += ':';
  append_two_digits(out, time.second);
  out += ' ';
  out += kTrailIdentity;
  out += '[';
  append_decimal(out, pid);
  out += "]: ";
  for (const char c : line) {
    // As a signed char, UTF-8 bytes from 0x80 up would be negative and become spaces; unsigned,
    // they pass unchanged.
    const auto byte = static_cast<unsigned char>(c);
    out += (byte < 0x20 || byte == 0x7F) ? ' ' : c;
  }
  return out;
}

}  // namespace nocto
