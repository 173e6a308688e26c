// A desktop notice through the session bus's notification daemon
// (org.freedesktop.Notifications), on the program's own D-Bus client.

#include "os/session/desktop_notice.hpp"

#include "os/dbus/system_bus_posix.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <stdlib.h>
#include <unistd.h>

namespace nocto {

namespace {

// All the notice may take, connection included: a session bus or a daemon
// that does not answer must not hold up what comes after it.
constexpr std::chrono::milliseconds kNoticeTimeout{1500};
// The notification's urgency hint: critical, so that it stays until it times
// out rather than being put away at once.
constexpr std::uint8_t kUrgencyCritical = 2;

class SessionBusNotice final : public DesktopNotice {
 public:
  bool show(const std::string& title, const std::string& body,
            std::chrono::seconds timeout) override {
    // No session bus (a login over SSH, cron, a service): nobody to show it
    // to.
    const char* address = ::secure_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kNoticeTimeout;
    Result<UniqueFd, int> socket = connect_to_bus(address, deadline);
    if (!socket) {
      return false;
    }
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    const auto expire = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(milliseconds, 0, std::numeric_limits<std::int32_t>::max()));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
    // expire_timeout).
    Result<BusReply, BusError> reply = call_on_bus(
        socket.value().get(), ::geteuid(),
        {"org.freedesktop.Notifications",
         "/org/freedesktop/Notifications",
         "org.freedesktop.Notifications",
         "Notify",
         {std::string("Nocto"), std::uint32_t{0}, std::string(), title, body,
          std::vector<std::string>(), dbus::ByteHints{{"urgency", kUrgencyCritical}}, expire}},
        PassFds::no, deadline);
    return static_cast<bool>(reply);
  }
};

}  // namespace

DesktopNotice& system_desktop_notice() {
  static SessionBusNotice notice;
  return notice;
}

}  // namespace nocto
