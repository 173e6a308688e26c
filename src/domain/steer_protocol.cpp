#include "domain/steer_protocol.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace nocto {

namespace {

constexpr std::string_view kPrefix = "nocto/1 ";

// Takes a decimal number without sign or leading zeros off the front of
// text, at most max.
std::optional<std::uint64_t> take_number(std::string_view& text, std::uint64_t max) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    ++digits;
  }
  if (digits == 0 || digits > 20 || (digits > 1 && text[0] == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    if (value > (max - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  text.remove_prefix(digits);
  return value;
}

bool take(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) {
    return false;
  }
  text.remove_prefix(expected.size());
  return true;
}

std::optional<std::uint8_t> take_two_digits(std::string_view& text, std::uint8_t max) {
  if (text.size() < 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') {
    return std::nullopt;
  }
  const auto value = static_cast<std::uint8_t>((text[0] - '0') * 10 + (text[1] - '0'));
  if (value > max) {
    return std::nullopt;
  }
  text.remove_prefix(2);
  return value;
}

// "HH:MM:SS" as format_clock_time writes it, second 60 for a leap second.
std::optional<ClockTime> take_clock_time(std::string_view& text) {
  ClockTime time;
  const std::optional<std::uint8_t> hour = take_two_digits(text, 23);
  if (!hour || !take(text, ":")) {
    return std::nullopt;
  }
  const std::optional<std::uint8_t> minute = take_two_digits(text, 59);
  if (!minute || !take(text, ":")) {
    return std::nullopt;
  }
  const std::optional<std::uint8_t> second = take_two_digits(text, 60);
  if (!second) {
    return std::nullopt;
  }
  time.hour = *hour;
  time.minute = *minute;
  time.second = *second == 60 ? 59 : *second;
  time.leap_second = *second == 60;
  return time;
}

}  // namespace

bool steer_user_ok(std::string_view user) {
  if (user.empty() || user.size() > kMaxSteerUser || !is_valid_utf8(user)) {
    return false;
  }
  while (!user.empty()) {
    const CodePoint c = *decode_code_point(user);
    if (c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F) || c.value == 0x2028 ||
        c.value == 0x2029) {
      return false;
    }
    user.remove_prefix(c.length);
  }
  return true;
}

std::string format_steer_request(const SteerRequest& request) {
  std::string out(kPrefix);
  switch (request.verb) {
    case SteerVerb::status:
      out += "status";
      break;
    case SteerVerb::cancel:
      out += "cancel";
      break;
    case SteerVerb::postpone:
      out += "postpone ";
      append_decimal(out, request.postpone_seconds);
      break;
  }
  out += '\n';
  return out;
}

std::optional<SteerRequest> parse_steer_request(std::string_view bytes) {
  if (bytes.size() > kMaxSteerRequest || !take(bytes, kPrefix)) {
    return std::nullopt;
  }
  SteerRequest request;
  if (take(bytes, "status\n")) {
    request.verb = SteerVerb::status;
  } else if (take(bytes, "cancel\n")) {
    request.verb = SteerVerb::cancel;
  } else if (take(bytes, "postpone ")) {
    const std::optional<std::uint64_t> seconds = take_number(bytes, kMaxPostponeSeconds);
    if (!seconds || *seconds == 0 || !take(bytes, "\n")) {
      return std::nullopt;
    }
    request.verb = SteerVerb::postpone;
    request.postpone_seconds = *seconds;
  } else {
    return std::nullopt;
  }
  if (!bytes.empty()) {
    return std::nullopt;
  }
  return request;
}

std::string format_steer_reply(const SteerReply& reply) {
  std::string out(kPrefix);
  switch (reply.answer) {
    case SteerAnswer::refused:
      return out + "refused\n";
    case SteerAnswer::bad_request:
      return out + "bad-request\n";
    case SteerAnswer::ended:
      return out + "ended\n";
    case SteerAnswer::ok:
      break;
  }
  if (!reply.report) {
    return out + "ended\n";
  }
  const CountdownReport& r = *reply.report;
  out += "ok pid=";
  append_decimal(out, r.pid);
  out += " action=";
  out += keyword(r.action);
  out += " left_ms=";
  append_decimal(out, r.left_ms);
  out += " flush=";
  out += r.flush ? '1' : '0';
  out += " target=";
  if (r.target) {
    append_clock_time(out, *r.target);
  } else {
    out += '-';
  }
  out += " user=";
  out += steer_user_ok(r.user) ? std::string_view(r.user) : std::string_view("?");
  out += '\n';
  return out;
}

std::optional<SteerReply> parse_steer_reply(std::string_view bytes) {
  if (bytes.size() > kMaxSteerReply || !take(bytes, kPrefix)) {
    return std::nullopt;
  }
  SteerReply reply;
  if (bytes == "refused\n") {
    reply.answer = SteerAnswer::refused;
    return reply;
  }
  if (bytes == "bad-request\n") {
    reply.answer = SteerAnswer::bad_request;
    return reply;
  }
  if (bytes == "ended\n") {
    reply.answer = SteerAnswer::ended;
    return reply;
  }
  CountdownReport r;
  if (!take(bytes, "ok pid=")) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> pid = take_number(bytes, 0xFFFFFFFFULL);
  if (!pid || !take(bytes, " action=")) {
    return std::nullopt;
  }
  r.pid = static_cast<std::uint32_t>(*pid);
  std::optional<PowerAction> action;
  for (const PowerAction candidate : kAllPowerActions) {
    std::string word(keyword(candidate));
    word += ' ';
    if (take(bytes, word)) {
      action = candidate;
      break;
    }
  }
  if (!action || !take(bytes, "left_ms=")) {
    return std::nullopt;
  }
  r.action = *action;
  const std::optional<std::uint64_t> left = take_number(bytes, UINT64_MAX);
  if (!left || !take(bytes, " flush=")) {
    return std::nullopt;
  }
  r.left_ms = *left;
  if (take(bytes, "1")) {
    r.flush = true;
  } else if (!take(bytes, "0")) {
    return std::nullopt;
  }
  if (!take(bytes, " target=")) {
    return std::nullopt;
  }
  if (!take(bytes, "-")) {
    r.target = take_clock_time(bytes);
    if (!r.target) {
      return std::nullopt;
    }
  }
  if (!take(bytes, " user=") || bytes.empty() || bytes.back() != '\n') {
    return std::nullopt;
  }
  bytes.remove_suffix(1);
  // The canonical form writes "?" for a name it cannot carry.
  if (bytes != "?" && !steer_user_ok(bytes)) {
    return std::nullopt;
  }
  r.user.assign(bytes);
  reply.report = std::move(r);
  return reply;
}

}  // namespace nocto
