#include "domain/time_spec.hpp"

#include "base/text.hpp"
#include "base/unicode_text.hpp"
#include "base/utf8.hpp"

#include <limits>
#include <optional>
#include <span>

namespace nocto {

std::string format_clock_time(const ClockTime& time) {
  std::string text;
  append_clock_time(text, time);
  return text;
}

[[gnu::hot]] void append_clock_time(std::string& out, const ClockTime& time) {
  append_two_digits(out, time.hour);
  out += ':';
  append_two_digits(out, time.minute);
  out += ':';
  append_two_digits(out, time.leap_second ? 60u : time.second);
}

namespace {

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// An optional single "+" and ASCII digits, nothing else, whose value fits.
std::optional<std::uint64_t> parse_minute_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

enum class Element { hour24, hour12, minute, second, colon, space, am_pm };

using E = Element;
constexpr Element kHourMinute[] = {E::hour24, E::colon, E::minute};
constexpr Element kHourMinuteAmPmSpaced[] = {E::hour12, E::colon, E::minute, E::space, E::am_pm};
constexpr Element kHourMinuteAmPm[] = {E::hour12, E::colon, E::minute, E::am_pm};
constexpr Element kHourMinuteSecond[] = {E::hour24, E::colon, E::minute, E::colon, E::second};
constexpr Element kHourMinuteSecondAmPm[] = {E::hour12, E::colon, E::minute, E::colon,
                                             E::second, E::space, E::am_pm};

// Tried in this order; the first one that matches the whole text wins.
constexpr std::span<const Element> kPatterns[] = {
    kHourMinute, kHourMinuteAmPmSpaced, kHourMinuteAmPm, kHourMinuteSecond, kHourMinuteSecondAmPm,
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : rest_(text) {}

  bool at_end() const { return rest_.empty(); }

  // Any run of whitespace, including none.
  void skip_white_space() {
    for (;;) {
      const std::optional<CodePoint> decoded = decode_code_point(rest_);
      if (!decoded || !unicode::is_white_space(decoded->value)) {
        return;
      }
      rest_.remove_prefix(decoded->length);
    }
  }

  // Whitespace, then one or two ASCII digits; a third digit is left for the
  // next element.
  std::optional<unsigned> number(unsigned min, unsigned max) {
    skip_white_space();
    unsigned value = 0;
    std::size_t digits = 0;
    while (digits < 2 && digits < rest_.size() && is_ascii_digit(rest_[digits])) {
      value = value * 10 + static_cast<unsigned>(rest_[digits] - '0');
      ++digits;
    }
    if (digits == 0 || value < min || value > max) {
      return std::nullopt;
    }
    rest_.remove_prefix(digits);
    return value;
  }

  bool literal(char c) {
    if (rest_.empty() || rest_.front() != c) {
      return false;
    }
    rest_.remove_prefix(1);
    return true;
  }

  // "AM" or "PM" in any letter case; true in *pm for the afternoon.
  bool am_pm(bool* pm) {
    if (rest_.size() < 2) {
      return false;
    }
    const char half = rest_[0];
    const char m = rest_[1];
    if (m != 'm' && m != 'M') {
      return false;
    }
    if (half == 'a' || half == 'A') {
      *pm = false;
    } else if (half == 'p' || half == 'P') {
      *pm = true;
    } else {
      return false;
    }
    rest_.remove_prefix(2);
    return true;
  }

 private:
  std::string_view rest_;
};

std::optional<ClockTime> match(std::span<const Element> pattern, std::string_view text) {
  Scanner scanner(text);
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  bool twelve_hour = false;
  bool pm = false;
  // Reads one number into *field, or fails.
  const auto read = [&scanner](unsigned* field, unsigned min, unsigned max) {
    const std::optional<unsigned> value = scanner.number(min, max);
    *field = value.value_or(0);
    return value.has_value();
  };
  for (Element element : pattern) {
    bool matched = true;
    switch (element) {
      case Element::hour24:
        matched = read(&hour, 0, 23);
        break;
      case Element::hour12:
        matched = read(&hour, 1, 12);
        twelve_hour = true;
        break;
      case Element::minute:
        matched = read(&minute, 0, 59);
        break;
      case Element::second:
        matched = read(&second, 0, 60);
        break;
      case Element::colon:
        matched = scanner.literal(':');
        break;
      case Element::space:
        scanner.skip_white_space();
        break;
      case Element::am_pm:
        matched = scanner.am_pm(&pm);
        break;
    }
    if (!matched) {
      return std::nullopt;
    }
  }
  if (!scanner.at_end()) {
    return std::nullopt;
  }
  if (twelve_hour) {
    hour = hour % 12 + (pm ? 12 : 0);
  }
  ClockTime time;
  time.hour = static_cast<std::uint8_t>(hour);
  time.minute = static_cast<std::uint8_t>(minute);
  time.leap_second = second == 60;
  time.second = static_cast<std::uint8_t>(time.leap_second ? 59 : second);
  return time;
}

}  // namespace

Result<TimeSpec, std::string> parse_time_spec(std::string_view text) {
  if (const std::optional<std::uint64_t> minutes = parse_minute_count(text)) {
    return TimeSpec{Minutes{*minutes}};
  }
  for (std::span<const Element> pattern : kPatterns) {
    if (const std::optional<ClockTime> time = match(pattern, text)) {
      return TimeSpec{*time};
    }
  }
  return make_err("Invalid input: '" + std::string(text) +
                  "'. Use either minutes (e.g., '30') or time (e.g., '14:30', '2:30 PM')");
}

Result<Schedule, std::string> make_schedule(const TimeSpec& time, const AskWallClock& ask) {
  if (const Minutes* minutes = std::get_if<Minutes>(&time)) {
    // n * 60 is capped at the longest wait the countdown can represent, and
    // the test comes before the multiplication so that it never wraps.
    Schedule schedule;
    schedule.duration_seconds =
        minutes->count > kMaxDurationSeconds / 60 ? kMaxDurationSeconds : minutes->count * 60;
    return schedule;
  }
  const ClockTime& target_time = std::get<ClockTime>(time);
  Result<WallClockWait, std::string> wait = ask(target_time);
  if (!wait) {
    return make_err(std::move(wait).error());
  }
  // The clock is always ahead by less than a day, plus the hour or so that
  // the clocks may go back, or a day that a zone skips; a wait of nothing or
  // of days is a clock that went wrong, and a wrong wait is worse than a
  // refusal.
  const std::chrono::nanoseconds length = wait.value().length;
  if (length <= std::chrono::nanoseconds::zero() || length > std::chrono::days(3)) {
    return make_err(std::string("No such local time"));
  }
  Schedule schedule;
  // A fraction of a second counts as a whole one, so that the seconds shown
  // are the whole seconds between the two times of day wherever the clocks do
  // not change in between.
  schedule.duration_seconds =
      static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::seconds>(length).count());
  schedule.target_time = target_time;
  schedule.wall_clock_wait = wait.value();
  return schedule;
}

std::string minutes_text(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " minute" : " minutes");
}

}  // namespace nocto
