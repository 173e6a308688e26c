#pragma once

// The options Nocto takes: their names, values and help, in the order of the
// help text and of the usage lines, and how a typed name finds one.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nocto {

enum class ArgId { time, action, ascii, flush, after, check, force, help };

struct ArgDef {
  ArgId id;
  // '\0' for an option with a long name only.
  char short_name;
  std::string_view long_name;
  // Empty for a switch.
  std::string_view value_name;
  std::string_view help;

  bool takes_value() const { return !value_name.empty(); }
  // Given more than once, each value counts.
  bool repeatable() const { return id == ArgId::after; }
};

// Indexed by ArgId.
inline constexpr std::array<ArgDef, 8> kArgs{{
    {ArgId::time, 't', "time", "TIME",
     "Time specification: either minutes (e.g., '30', '0' for immediate) or target time (e.g., "
     "'14:30', '2:30 PM')"},
    {ArgId::action, 'a', "action", "ACTION",
     "Power action to execute [hibernate, sleep, shutdown, restart, logoff, lock]"},
    {ArgId::ascii, 'A', "ascii", "", "Use ASCII characters only (no Unicode/emojis)"},
    {ArgId::flush, 'f', "flush", "",
     "Flush all file system buffers to disk before executing action (Admin required)"},
    {ArgId::after, '\0', "after", "PID|NAME",
     "Start the countdown only once this process has ended: a process id, or an executable name "
     "for every process of that name (may be given more than once)"},
    {ArgId::check, 'c', "check", "",
     "Check that the action can run, then exit (0 if it can, 1 if not) without waiting or acting"},
    {ArgId::force, '\0', "force", "",
     "Windows: close applications with unsaved work without asking, and sign other users out "
     "(shutdown, restart, logoff)"},
    {ArgId::help, 'h', "help", "", "Print help"},
}};

// The arguments every command line must give, in the order of the usage line.
inline constexpr std::array<ArgId, 2> kRequired{ArgId::time, ArgId::action};

inline const ArgDef& arg_def(ArgId id) {
  return kArgs[static_cast<std::size_t>(id)];
}

bool is_required(ArgId id);

std::optional<ArgId> find_long(std::string_view name);
// letter is one code point.
std::optional<ArgId> find_short(std::string_view letter);

// "--time <TIME>", "--ascii".
std::string display_form(ArgId id);

// The long option to suggest for an unknown name: the best one scoring more
// than 0.7 in Jaro similarity; of equal scores the later-defined one.
std::optional<ArgId> similar_long_option(std::string_view name);

}  // namespace nocto
