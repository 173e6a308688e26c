#pragma once

// The trail on Windows: each line an event in the Application log under the
// source "Nocto" (RegisterEventSourceW, ReportEventW, DeregisterEventSource).
// Portable logic over a narrow seam, tested on every platform.
//
// The source is not registered with a message file: the event's one
// insertion string is the whole line, which Event Viewer, wevtutil and
// Get-WinEvent show with nothing installed (Event Viewer after a remark that
// the description for the event id cannot be found).

#include "os/trail/trail.hpp"
#include "os/win32/handles.hpp"

#include <cstdint>
#include <string_view>

namespace nocto {

namespace win32 {

// Values of the Windows headers for these calls.
inline constexpr std::uint16_t kEventlogErrorType = 0x0001;
inline constexpr std::uint16_t kEventlogWarningType = 0x0002;
inline constexpr std::uint16_t kEventlogInformationType = 0x0004;

class EventLogApi {
 public:
  virtual ~EventLogApi() = default;
  // RegisterEventSourceW on the local machine: null on failure.
  virtual Handle register_event_source(const char16_t* source) = 0;
  // ReportEventW with no user SID, one insertion string and no binary data.
  virtual bool report_event(Handle log, std::uint16_t type, std::uint16_t category,
                            std::uint32_t event_id, const char16_t* text) = 0;
  virtual bool deregister_event_source(Handle log) = 0;
};

}  // namespace win32

// The source the events are filed under.
inline constexpr std::u16string_view kEventSource = u"Nocto";
// Every event has this id: the level and the line tell the events apart.
inline constexpr std::uint32_t kTrailEventId = 1;

// The event type for a level.
std::uint16_t event_type(TrailLevel level);

class WindowsTrail final : public Trail {
 public:
  explicit WindowsTrail(win32::EventLogApi& api) : api_(api) {}
  // Opens the source for this line only: a plan records a handful of lines,
  // hours apart.
  void record(TrailLevel level, std::string_view line) override;

 private:
  win32::EventLogApi& api_;
};

}  // namespace nocto
