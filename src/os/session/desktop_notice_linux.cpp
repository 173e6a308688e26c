// A desktop notice through the session bus's notification daemon
// (org.freedesktop.Notifications), on the program's own D-Bus client.

#include "os/session/desktop_notice.hpp"

#include "os/dbus/system_bus_posix.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace nocto {

namespace {

using Clock = std::chrono::steady_clock;

// All the notice may take to go up, connection included: a session bus or a
// daemon that does not answer must not hold up what comes after it.
constexpr std::chrono::milliseconds kNoticeTimeout{1500};
// How long past its own timeout an asked notice is waited on: a daemon may
// close it a little late, and the answer may come at its last moment.
constexpr std::chrono::seconds kAnswerGrace{2};
// The notification's urgency hint: critical, so that it stays until it times
// out rather than being put away at once.
constexpr std::uint8_t kUrgencyCritical = 2;

constexpr std::string_view kNotifications = "org.freedesktop.Notifications";
constexpr std::string_view kNotificationsPath = "/org/freedesktop/Notifications";
// The action keys the daemon sends back with ActionInvoked.
constexpr std::string_view kPostponeKey = "postpone";
constexpr std::string_view kCancelKey = "cancel";

std::int32_t expire_milliseconds(std::chrono::seconds timeout) {
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(milliseconds, 0, std::numeric_limits<std::int32_t>::max()));
}

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
// expire_timeout).
dbus::MethodCall notify_call(const std::string& title, const std::string& body,
                             std::chrono::seconds timeout, std::vector<std::string> actions) {
  return {kNotifications,
          kNotificationsPath,
          kNotifications,
          "Notify",
          {std::string("Nocto"), std::uint32_t{0}, std::string(), title, body, std::move(actions),
           dbus::ByteHints{{"urgency", kUrgencyCritical}}, expire_milliseconds(timeout)}};
}

// A connection to the session bus, when there is one.
std::optional<UniqueFd> connect_session(Clock::time_point deadline) {
  // No session bus (a login over SSH, cron, a service): nobody to show it
  // to.
  const char* address = ::secure_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') {
    return std::nullopt;
  }
  Result<UniqueFd, int> socket = connect_to_bus(address, deadline);
  if (!socket) {
    return std::nullopt;
  }
  return std::move(socket).value();
}

// What a signal from the daemon says about notification id: the answer, or
// nothing when it is about something else.
std::optional<NoticeAnswer> answer_in(const dbus::Message& signal, std::uint32_t id,
                                      const std::string& daemon) {
  if (signal.interface != kNotifications || signal.path != kNotificationsPath ||
      (!daemon.empty() && signal.sender != daemon)) {
    return std::nullopt;
  }
  if (signal.member == "ActionInvoked") {
    const std::optional<std::pair<std::uint32_t, std::string>> action =
        dbus::uint32_and_string(signal);
    if (!action || action->first != id) {
      return std::nullopt;
    }
    if (action->second == kPostponeKey) {
      return NoticeAnswer::postpone;
    }
    if (action->second == kCancelKey) {
      return NoticeAnswer::cancel;
    }
    return std::nullopt;
  }
  if (signal.member == "NotificationClosed" && dbus::first_uint32(signal) == id) {
    return NoticeAnswer::none;
  }
  return std::nullopt;
}

class SessionBusNotice final : public DesktopNotice {
 public:
  SessionBusNotice() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  bool show(const std::string& title, const std::string& body,
            std::chrono::seconds timeout) override {
    const auto deadline = Clock::now() + kNoticeTimeout;
    std::optional<UniqueFd> socket = connect_session(deadline);
    if (!socket) {
      return false;
    }
    Result<BusReply, BusError> reply = call_on_bus(
        socket->get(), ::geteuid(), notify_call(title, body, timeout, {}), PassFds::no, deadline);
    return static_cast<bool>(reply);
  }

  NoticeAnswer ask(const std::string& title, const std::string& body,
                   std::chrono::seconds timeout) override {
    if (withdrawn_.load()) {
      return NoticeAnswer::none;
    }
    const auto up_by = Clock::now() + kNoticeTimeout;
    std::optional<UniqueFd> socket = connect_session(up_by);
    if (!socket) {
      return NoticeAnswer::none;
    }
    Result<BusConnection, BusError> bus =
        BusConnection::open(socket->get(), ::geteuid(), PassFds::no, up_by);
    if (!bus) {
      return NoticeAnswer::none;
    }
    // The daemon's signals come only to those who ask for them.
    if (!bus.value().call({"org.freedesktop.DBus",
                           "/org/freedesktop/DBus",
                           "org.freedesktop.DBus",
                           "AddMatch",
                           {std::string("type='signal',interface='org.freedesktop.Notifications',"
                                        "path='/org/freedesktop/Notifications'")}},
                          up_by)) {
      return NoticeAnswer::none;
    }
    Result<BusReply, BusError> shown =
        bus.value().call(notify_call(title, body, timeout,
                                     {std::string(kPostponeKey), std::string(kPostponeLabel),
                                      std::string(kCancelKey), std::string(kCancelLabel)}),
                         up_by);
    if (!shown) {
      return NoticeAnswer::none;
    }
    const std::optional<std::uint32_t> id = dbus::first_uint32(shown.value().message);
    if (!id) {
      return NoticeAnswer::none;
    }
    // Only the daemon that showed the notice answers for it: another
    // program on the bus cannot press its buttons.
    const std::string daemon = shown.value().message.sender;
    const auto answer_by = Clock::now() + timeout + kAnswerGrace;
    for (;;) {
      Result<std::optional<dbus::Message>, std::string> signal =
          bus.value().next_signal(answer_by, wake_ ? wake_.get() : -1);
      if (!signal) {
        return NoticeAnswer::none;
      }
      if (!signal.value()) {
        break;
      }
      if (std::optional<NoticeAnswer> answer = answer_in(*signal.value(), *id, daemon)) {
        return *answer;
      }
    }
    if (withdrawn_.load()) {
      // Taken down, so that nobody presses a button that no longer does
      // anything.
      (void)bus.value().call(
          {kNotifications, kNotificationsPath, kNotifications, "CloseNotification", {*id}},
          Clock::now() + kNoticeTimeout);
    }
    return NoticeAnswer::none;
  }

  bool withdraw() override {
    withdrawn_.store(true);
    if (wake_) {
      const std::uint64_t one = 1;
      (void)::write(wake_.get(), &one, sizeof(one));
    }
    return true;
  }

  void rearm() override {
    withdrawn_.store(false);
    if (wake_) {
      std::uint64_t count = 0;
      (void)::read(wake_.get(), &count, sizeof(count));
    }
  }

 private:
  // Readable once withdrawn: wakes a pending ask.
  UniqueFd wake_;
  std::atomic<bool> withdrawn_{false};
};

}  // namespace

DesktopNotice& system_desktop_notice() {
  static SessionBusNotice& notice = *new SessionBusNotice;
  return notice;
}

}  // namespace nocto
