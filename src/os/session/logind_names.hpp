#pragma once

// Where systemd-logind's manager answers on the system bus, and how long a
// call to it may take: every logind call of the program goes to this object
// and waits this long.

#include <chrono>

namespace nocto::logind {

inline constexpr const char* kService = "org.freedesktop.login1";
inline constexpr const char* kManagerPath = "/org/freedesktop/login1";
inline constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";

// The usual wait for a D-Bus reply (libdbus and sd-bus wait as long), for the
// connection and for the call each.
inline constexpr std::chrono::milliseconds kCallTimeout{25'000};

// What a check before the countdown waits, for the connection and for each
// call: a bus that does not answer must not hold the plan up, and then the
// check is only a warning.
inline constexpr std::chrono::milliseconds kCheckTimeout{3'000};

}  // namespace nocto::logind
