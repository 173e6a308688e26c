/*
 * Checks the exact Event Log calls made when one trail line is recorded. A fake API turns each
 * call into a string with its arguments, and the tests compare the whole list, so the order and
 * number of calls count as much as their values. The path is open, report through the handle,
 * close; further cases cover a source that does not open and a line with a NUL inside.
 */
#include "os/trail/windows_trail.hpp"

#include "win32_fakes.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nocto {
namespace {

// Logs every call with its arguments; whether the source can be opened is
// set by the test.
class RecordingEventLogApi final : public win32::EventLogApi {
 public:
  win32::Handle register_event_source(const char16_t* source) override {
    log.push_back("RegisterEventSourceW(" + testing::ascii(source) + ")");
    // Null stands for a failed open, after which neither of the other two calls may follow.
    return opens ? source_handle() : nullptr;
  }
  bool report_event(win32::Handle handle, std::uint16_t type, std::uint16_t category,
                    std::uint32_t event_id, const char16_t* text) override {
    log.push_back(std::string("ReportEventW(") + (handle == source_handle() ? "source" : "?") +
                  ", " + std::to_string(type) + ", " + std::to_string(category) + ", " +
                  std::to_string(event_id) + ", " + testing::ascii(text) + ")");
    return true;
  }
  bool deregister_event_source(win32::Handle handle) override {
    log.push_back(std::string("DeregisterEventSource(") +
                  (handle == source_handle() ? "source" : "?") + ")");
    return true;
  }

  // An arbitrary non-null value that is compared but not dereferenced; a call made with another
  // handle is logged as "?" and fails the comparison.
  static win32::Handle source_handle() { return reinterpret_cast<win32::Handle>(0x5150); }

  bool opens = true;
  std::vector<std::string> log;
};

struct LevelCase {
  std::string name;
  TrailLevel level;
  std::uint16_t type;
};

class WindowsTrailLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(WindowsTrailLevel, OneEventOfItsTypeUnderTheSourceNocto) {
  RecordingEventLogApi api;
  WindowsTrail trail(api);
  trail.record(GetParam().level, "Executed shutdown at 14:30:00");
  EXPECT_EQ(api.log,
            (std::vector<std::string>{"RegisterEventSourceW(\"Nocto\")",
                                      "ReportEventW(source, " + std::to_string(GetParam().type) +
                                          ", 0, 1, \"Executed shutdown at 14:30:00\")",
                                      "DeregisterEventSource(source)"}));
}

INSTANTIATE_TEST_SUITE_P(Levels, WindowsTrailLevel,
                         // EVENTLOG_INFORMATION_TYPE, EVENTLOG_WARNING_TYPE, EVENTLOG_ERROR_TYPE.
                         ::testing::Values(LevelCase{"Notice", TrailLevel::notice, 4},
                                           LevelCase{"Warning", TrailLevel::warning, 2},
                                           LevelCase{"Error", TrailLevel::error, 1}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                           return info.param.name;
                         });

TEST(WindowsTrail, ASourceThatCannotBeOpenedLosesTheLineQuietly) {
  RecordingEventLogApi api;
  api.opens = false;
  WindowsTrail trail(api);
  trail.record(TrailLevel::error, "Failed");
  // The failed open is the whole log: nothing is reported and, with no handle obtained, nothing is
  // closed.
  EXPECT_EQ(api.log, (std::vector<std::string>{"RegisterEventSourceW(\"Nocto\")"}));
}

TEST(WindowsTrail, ANulInTheLineDoesNotCutItShort) {
  RecordingEventLogApi api;
  WindowsTrail trail(api);
  // The explicit length keeps all three characters; from the literal alone the string would end at
  // the NUL as "a".
  trail.record(TrailLevel::notice, std::string("a\0b", 3));
  // The API takes NUL-terminated text, so the NUL must arrive as a space for the b to survive.
  EXPECT_EQ(api.log.at(1), "ReportEventW(source, 4, 0, 1, \"a b\")");
}

}  // namespace
}  // namespace nocto
