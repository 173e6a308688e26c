// The trail on Windows, each call forwarded to the system.

#include "os/trail/trail.hpp"

#include "os/trail/windows_trail.hpp"

#include <windows.h>

namespace nocto {

namespace {

// The portable code repeats these values because it is built without the Windows headers; a
// mismatch stops the Windows build here.
static_assert(win32::kEventlogErrorType == EVENTLOG_ERROR_TYPE);
static_assert(win32::kEventlogWarningType == EVENTLOG_WARNING_TYPE);
static_assert(win32::kEventlogInformationType == EVENTLOG_INFORMATION_TYPE);

class SystemEventLogApi final : public win32::EventLogApi {
 public:
  // The cast relies on wchar_t being 16 bits wide on Windows, the same size as char16_t.
  win32::Handle register_event_source(const char16_t* source) override {
    return ::RegisterEventSourceW(nullptr, reinterpret_cast<const wchar_t*>(source));
  }

  bool report_event(win32::Handle log, std::uint16_t type, std::uint16_t category,
                    std::uint32_t event_id, const char16_t* text) override {
    const wchar_t* strings[] = {reinterpret_cast<const wchar_t*>(text)};
    return ::ReportEventW(log, type, category, event_id, nullptr, 1, 0, strings, nullptr) != FALSE;
  }

  bool deregister_event_source(win32::Handle log) override {
    return ::DeregisterEventSource(log) != FALSE;
  }
};

}  // namespace

Trail& system_trail() {
  // The trail keeps a reference to api, so api is constructed first; statics are destroyed in
  // reverse order, so it also outlives the trail.
  static SystemEventLogApi api;
  static WindowsTrail trail(api);
  return trail;
}

}  // namespace nocto
