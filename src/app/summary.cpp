/*
 * Builds the texts printed before and after the countdown and hands each to the stream in a single
 * write. The plan summary takes one of two layouts, depending on whether the time was given as a
 * minute count or a clock time, and the small helpers supply the decorations and the closing lines
 * that both layouts share.
 */
#include "app/summary.hpp"

#include "app/version.hpp"

#include <string>
#include <variant>

namespace nocto {

namespace {

// Must stay plain ASCII: print_banner draws the rule below it with one dash per byte, which
// matches the columns only while each byte is one column.
constexpr std::string_view kBannerLine =
    "Nocto v" NOCTO_VERSION_MAJOR_MINOR
    " - hibernate, sleep, shutdown, restart, logoff or lock on a timer";

// Decorations; in ASCII mode each is empty and the spaces around it stay.
std::string_view calendar(bool ascii) {
  return ascii ? "" : "\U0001F4C5";
}
std::string_view clock_face(bool ascii) {
  return ascii ? "" : "\U0001F550";
}
std::string_view toilet(bool ascii) {
  return ascii ? "" : "\U0001F6BD";
}
std::string_view hourglass(bool ascii) {
  return ascii ? "" : "\u23F3";
}
std::string_view alarm_clock(bool ascii) {
  return ascii ? "" : "\u23F0";
}

std::string action_value(const CliOptions& options) {
  return std::string(icon(options.action, options.ascii)) + " " +
         std::string(description(options.action));
}

// The flush line, then, only when --force was given, a line that says so,
// and the empty line that ends the summary.
std::string flush_line(const CliOptions& options) {
  // The space before the answer stands outside the decoration, so ASCII mode prints two spaces
  // after the colon.
  std::string text = "  Flush Disk  : " + std::string(toilet(options.ascii)) +
                     (options.flush ? " Yes" : " No") + "\n";
  if (options.force) {
    text += "  Force       : Yes, nothing open may stand in the way\n";
  }
  return text + "\n";
}

}  // namespace

void print_banner(OutputStream& out) {
  // One write for the three lines.
  std::string text(kBannerLine);
  text += '\n';
  text.append(kBannerLine.size(), '-');
  text += "\n\n";
  out.write(text);
}

void print_plan_summary(OutputStream& out, const CliOptions& options, const Schedule& schedule,
                        std::string_view awaited) {
  const bool ascii = options.ascii;
  std::string text;
  // Padded as the labels of its form are.
  std::string_view after_label = "  After       : ";
  // A minute count uses the short labels and does not read schedule; zero and one get their own
  // wording, and 5 gives " 5 minutes".
  if (const auto* minutes = std::get_if<Minutes>(&options.time)) {
    text += "  Action : " + action_value(options) + "\n";
    text += "  Time   : " + std::string(calendar(ascii));
    if (minutes->count == 0) {
      text += " Immediate execution\n";
    } else if (minutes->count == 1) {
      text += " 1 minute\n";
    } else {
      text += ' ';
      text += std::to_string(minutes->count);
      text += " minutes\n";
    }
    after_label = "  After  : ";
  } else {
    // With the minute count ruled out, the time must be a clock time; std::get would throw for an
    // alternative added to the variant later.
    const ClockTime& target = std::get<ClockTime>(options.time);
    text += "  Action      : " + action_value(options) + "\n";
    text += "  Target Time : " + std::string(clock_face(ascii)) + " " + format_clock_time(target) +
            "\n";
    text += "  Duration    : " + std::string(calendar(ascii)) + " " +
            std::to_string(schedule.duration_minutes()) + " minutes (" +
            std::to_string(schedule.duration_seconds) + " seconds)\n";
  }
  // The label was chosen with the layout above, so this line aligns with the ones already written,
  // and it comes before the flush line because that ends the summary with an empty line.
  if (!awaited.empty()) {
    text += after_label;
    text += hourglass(ascii);
    text += ' ';
    text += awaited;
    text += '\n';
  }
  text += flush_line(options);
  out.write(text);
}

// Differs from announce_times_up only in its wording: this one speaks of no elapsed time.
void print_immediate_notice(OutputStream& out, PowerAction action, bool ascii) {
  out.write(std::string(alarm_clock(ascii)) + " Executing " + std::string(icon(action, ascii)) +
            " action immediately...\n");
}

void announce_times_up(OutputStream& out, PowerAction action, bool ascii) {
  out.write(std::string(alarm_clock(ascii)) + " Time's up! Executing " +
            std::string(icon(action, ascii)) + " action...\n");
}

}  // namespace nocto
