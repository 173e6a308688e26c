/*
 * Writes and reads the one-line text messages that ask a countdown for its status or steer it, and
 * the replies to them. The formatters append fields in a fixed order; the parsers eat the same
 * fields off the front of a view in that order and give nothing at the first mismatch, so a change
 * to one side needs the same change in the other. No state is kept between calls. Names are
 * checked by the same rules on writing and on reading, and one that fails is written as "?".
 */
#include "domain/steer_protocol.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

#include <algorithm>

namespace nocto {

namespace {

// Starts requests and replies alike, and both parsers refuse a line without it, so changing it
// cuts off peers that still use the old text.
constexpr std::string_view kPrefix = "nocto/1 ";

// The longest reply: every number at its widest, the longest action, every
// awaited process listed with a name escaped throughout, the longest user.
constexpr std::size_t kLongestReply =
    std::string_view(
        "nocto/1 ok pid=4294967295 action=hibernate left_ms=18446744073709551615 "
        "flush=0 target=00:00:00 waiting=4294967295 after=")
        .size() +
    kMaxSteerAwaited * (10 + 1 + 3 * kMaxSteerProcessName) + (kMaxSteerAwaited - 1) +
    std::string_view(" user=\n").size() + kMaxSteerUser;
// parse_steer_reply refuses anything over kMaxSteerReply, so a new or wider field must be counted
// in kLongestReply too. Each listed process counts ten digits, a colon and three bytes for each
// byte of its name, as an escape such as "%2C" is three long.
static_assert(kLongestReply <= kMaxSteerReply);

// Takes a decimal number without sign or leading zeros off the front of
// text, at most max.
std::optional<std::uint64_t> take_number(std::string_view& text, std::uint64_t max) {
  // The digits are counted before any is taken, so text is unchanged when the number is refused.
  // Twenty digits are the width of the largest 64-bit value.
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
    // Tests value * 10 + digit > max without overflowing. With max 4294967295 and value 429496729,
    // digit 5 gives a limit of 429496729 and passes, while digit 6 gives 429496728 and is refused.
    // max must be at least 9, or the subtraction could wrap.
    if (value > (max - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  text.remove_prefix(digits);
  return value;
}

// Moves text on only when it matches, so callers can try one alternative after another on the same
// view.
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
  // A leap second is kept as second 59 with the flag set: "23:59:60" becomes 23, 59, 59 and
  // leap_second true.
  time.second = *second == 60 ? 59 : *second;
  time.leap_second = *second == 60;
  return time;
}

// Valid UTF-8, 1 to max bytes, and no control characters or line breaks.
bool printable_within(std::string_view text, std::size_t max) {
  // The UTF-8 check has to come before the loop, which dereferences each decoded code point
  // without testing it.
  if (text.empty() || text.size() > max || !is_valid_utf8(text)) {
    return false;
  }
  while (!text.empty()) {
    const CodePoint c = *decode_code_point(text);
    if (c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F) || c.value == 0x2028 ||
        c.value == 0x2029) {
      return false;
    }
    text.remove_prefix(c.length);
  }
  return true;
}

// The bytes that end a name on the line, and the escape that begins one.
std::string_view escape_of(char c) {
  switch (c) {
    case '%':
      // The escape character is itself escaped; otherwise a name that really contains "%2C" would
      // be read back with a comma in its place.
      return "%25";
    case ',':
      return "%2C";
    case ' ':
      return "%20";
    default:
      return {};
  }
}

void append_process_name(std::string& out, std::string_view name) {
  // The check is on the name before escaping, just as take_process_name checks it after
  // unescaping, so both sides apply the limit to the same bytes.
  if (!steer_process_name_ok(name)) {
    name = "?";
  }
  for (const char c : name) {
    const std::string_view escaped = escape_of(c);
    if (escaped.empty()) {
      out += c;
    } else {
      out += escaped;
    }
  }
}

// A name as append_process_name writes it, up to the next "," or space or
// the end of the line.
std::optional<std::string> take_process_name(std::string_view& text) {
  std::string name;
  while (!text.empty() && text[0] != ',' && text[0] != ' ' && text[0] != '\n') {
    if (text[0] != '%') {
      name += text[0];
      text.remove_prefix(1);
      continue;
    }
    bool known = false;
    // Only the three escapes that escape_of writes are understood, upper case included: "a%2Cb"
    // gives "a,b", while "%2c" or a lone "%" fails the whole name.
    for (const char c : {'%', ',', ' '}) {
      if (take(text, escape_of(c))) {
        name += c;
        known = true;
        break;
      }
    }
    if (!known) {
      return std::nullopt;
    }
  }
  if (!steer_process_name_ok(name)) {
    return std::nullopt;
  }
  return name;
}

// " waiting=N after=ID:NAME,..." with min(N, kMaxSteerAwaited) listed.
bool take_awaited(std::string_view& text, CountdownReport& report) {
  // A missing field is not an error: the writer leaves it out when no process is awaited, and text
  // stays where it was for the next field.
  if (!take(text, " waiting=")) {
    return true;
  }
  const std::optional<std::uint64_t> count = take_number(text, 0xFFFFFFFFULL);
  // Zero is refused because the writer never sends it; an empty list has no field at all.
  if (!count || *count == 0 || !take(text, " after=")) {
    return false;
  }
  report.awaited_count = static_cast<std::uint32_t>(*count);
  // The count may be larger than the list, which stops at kMaxSteerAwaited; exactly this many
  // entries must follow. On failure the report may be partly filled, and the caller drops it.
  const std::size_t listed = std::min<std::uint64_t>(*count, kMaxSteerAwaited);
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0 && !take(text, ",")) {
      return false;
    }
    const std::optional<std::uint64_t> pid = take_number(text, 0xFFFFFFFFULL);
    if (!pid || !take(text, ":")) {
      return false;
    }
    std::optional<std::string> name = take_process_name(text);
    if (!name) {
      return false;
    }
    report.awaited.push_back({static_cast<std::uint32_t>(*pid), std::move(*name)});
  }
  return true;
}

}  // namespace

bool steer_user_ok(std::string_view user) {
  return printable_within(user, kMaxSteerUser);
}

bool steer_process_name_ok(std::string_view name) {
  return printable_within(name, kMaxSteerProcessName);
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
      // Written as given: the caller keeps it between 1 and kMaxPostponeSeconds, since
      // parse_steer_request refuses anything else.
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
  // A request is one whole line, so bytes after its newline, even a second valid request, make it
  // invalid.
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
  // An ok answer without a report has nothing to send, so it goes out as ended.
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
  if (!r.awaited.empty()) {
    // A reader lists min(count, kMaxSteerAwaited): the count is exact when
    // the list is shorter than that.
    const std::size_t listed = std::min(r.awaited.size(), kMaxSteerAwaited);
    // Three entries with an awaited_count of 10 go out as waiting=3 when kMaxSteerAwaited is
    // larger than three, as the reader would otherwise look for a fourth. When it is three, they
    // go out as waiting=10.
    const std::uint64_t count =
        listed < kMaxSteerAwaited
            ? listed
            : std::min<std::uint64_t>(std::max<std::uint64_t>(r.awaited_count, r.awaited.size()),
                                      0xFFFFFFFFULL);
    out += " waiting=";
    append_decimal(out, count);
    out += " after=";
    for (std::size_t i = 0; i < listed; ++i) {
      if (i > 0) {
        out += ',';
      }
      append_decimal(out, r.awaited[i].pid);
      out += ':';
      append_process_name(out, r.awaited[i].name);
    }
  }
  out += " user=";
  // The user comes last and so needs no escaping: it runs to the newline and may hold spaces and
  // commas.
  out += steer_user_ok(r.user) ? std::string_view(r.user) : std::string_view("?");
  out += '\n';
  return out;
}

std::optional<SteerReply> parse_steer_reply(std::string_view bytes) {
  if (bytes.size() > kMaxSteerReply || !take(bytes, kPrefix)) {
    return std::nullopt;
  }
  SteerReply reply;
  // Compared with all that is left, so these short answers allow nothing after their newline.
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
    // The space makes the keyword match as a whole word, and is consumed with it, which is why the
    // next field is taken without a leading space.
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
  if (!take_awaited(bytes, r) || !take(bytes, " user=") || bytes.empty() || bytes.back() != '\n') {
    return std::nullopt;
  }
  // What is left between "user=" and the final newline is the name. A newline inside it fails
  // steer_user_ok, so a reply cannot carry a second line.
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
