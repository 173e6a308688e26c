/*
 * Writes each line to the event log by opening the source, reporting one event and closing the
 * source again. All system calls go through the EventLogApi reference, and a failure at any of
 * them silently drops the line.
 */
#include "os/trail/windows_trail.hpp"

#include "base/unique_resource.hpp"
#include "base/utf16.hpp"

#include <string>

namespace nocto {

namespace {

using EventSource =
    UniqueResource<win32::SeamResourcePolicy<win32::EventLogApi, win32::Handle,
                                             &win32::EventLogApi::deregister_event_source>>;

}  // namespace

std::uint16_t event_type(TrailLevel level) {
  switch (level) {
    case TrailLevel::error:
      return win32::kEventlogErrorType;
    case TrailLevel::warning:
      return win32::kEventlogWarningType;
    case TrailLevel::notice:
      break;
  }
  return win32::kEventlogInformationType;
}

void WindowsTrail::record(TrailLevel level, std::string_view line) {
  const std::u16string source(kEventSource);
  const win32::Handle handle = api_.register_event_source(source.c_str());
  if (handle == nullptr) {
    return;
  }
  // Takes ownership only after the null check, and closes the handle on every way out, including
  // an exception from the text conversion below.
  const EventSource log({&api_, handle});
  // An insertion string ends at its first NUL: one inside the line would cut
  // it short.
  std::u16string text = utf8_to_utf16(line);
  for (char16_t& unit : text) {
    if (unit == u'\0') {
      unit = u' ';
    }
  }
  (void)api_.report_event(handle, event_type(level), 0, kTrailEventId, text.c_str());
}

}  // namespace nocto
