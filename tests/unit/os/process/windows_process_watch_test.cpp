/*
 * Tests the Windows process watch against a fake of the system calls it makes, so that races,
 * refusals and failed waits can be set up exactly. The fake keeps a snapshot list, a table of
 * running processes and a table of open handles, and logs the calls that the tests compare. Tests
 * fill the first two, hold processes by name or id, then change the running table and wait on what
 * is held. The fixture checks after each test that no handle is left open. The last test goes
 * through hold_awaited, to see the watch's capacity turned into a refusal.
 */
#include "os/process/windows_process_watch.hpp"

#include "countdown/awaited_processes.hpp"
#include "win32_fakes.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace nocto {
namespace {

using namespace std::chrono_literals;
using testing::hex;

constexpr std::uint32_t kOwnId = 7;
// Failure texts show these codes as 0x80070000 plus the code: 5 reads 0x80070005, and 1450, which
// is 0x5AA, reads 0x800705AA.
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;
// ERROR_NO_SYSTEM_RESOURCES, which the fake has no message for.
constexpr std::uint32_t kErrorNoSystemResources = 1450;
// SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
constexpr std::uint32_t kWaitAndNameAccess = 0x00101000;

// The system's processes after the snapshot was taken, by id, each opened
// into a handle of its own; the snapshot is a list apart, so that a test can
// make it disagree with what the ids name by the time they are opened.
// Every call is logged with the handles named "#id" (a process) or "event".
class FakeProcessApi final : public testing::RecordingErrorApi<win32::ProcessApi> {
 public:
  // The case tables fill this by position, as in {path, true} or {path, false, error}, so the
  // order of the fields matters.
  struct Running {
    // The full path of its image; empty when it cannot be read.
    std::u16string image_path;
    // Read afresh at every wait, so a test can end a process after it is held. It does not stop
    // OpenProcess: a process that has ended still opens, and only a wait on its handle tells.
    bool ended = false;
    // OpenProcess fails with this error when it is not 0.
    std::uint32_t open_error = 0;
  };

  std::uint32_t get_current_process_id() override { return kOwnId; }

  // On failure entries is left as it was, and only last_error says why.
  bool snapshot_processes(std::vector<win32::ProcessEntry>& entries) override {
    log.push_back("CreateToolhelp32Snapshot()");
    if (snapshot_error != 0) {
      last_error = snapshot_error;
      return false;
    }
    entries = snapshot;
    return true;
  }

  win32::Handle open_process(std::uint32_t desired_access, std::uint32_t id) override {
    // Logged before the outcome is known, so a refused open shows up in calls("OpenProcess") too.
    log.push_back("OpenProcess(" + hex(desired_access) + ", " + std::to_string(id) + ")");
    const auto it = running.find(id);
    if (it == running.end() || it->second.open_error != 0) {
      // Windows says ERROR_INVALID_PARAMETER for an id that no process has.
      last_error = it == running.end() ? win32::kErrorInvalidParameter : it->second.open_error;
      return nullptr;
    }
    // Opening one id twice gives two handles, and each has to be closed.
    return add({id, false});
  }

  bool query_full_process_image_name(win32::Handle process, std::u16string& path) override {
    log.push_back("QueryFullProcessImageNameW(" + name_of(process) + ")");
    // at() throws for a handle that is not open, so asking for a name after the close fails the
    // test.
    const Object& object = open.at(process);
    const std::u16string& image = running.at(*object.process).image_path;
    if (image.empty()) {
      last_error = kErrorAccessDenied;
      return false;
    }
    path = image;
    return true;
  }

  // Never blocks: when nothing is signalled it answers a time-out at once, even for INFINITE.
  // Tests judge the length of a wait by the logged milliseconds, not by the clock.
  std::uint32_t wait_for_multiple_objects(std::span<const win32::Handle> handles,
                                          std::uint32_t milliseconds) override {
    std::string line = "WaitForMultipleObjects({";
    for (std::size_t i = 0; i < handles.size(); ++i) {
      line += (i == 0 ? "" : ", ") + name_of(handles[i]);
    }
    line += "}, " + (milliseconds == win32::kInfinite ? "INFINITE" : std::to_string(milliseconds)) +
            ")";
    log.push_back(line);
    // Kept apart from log so that a test can clear the waits made while holding and still compare
    // the later ones from the first.
    waits.push_back(line);
    // The forced error comes before the checks on the handles, so it applies to any wait,
    // including the one that hold_id makes.
    if (wait_error != 0) {
      last_error = wait_error;
      return win32::kWaitFailed;
    }
    // Windows takes from 1 to 64 handles in one wait; an empty list is an error as well.
    if (handles.empty() || handles.size() > win32::kMaximumWaitObjects) {
      last_error = win32::kErrorInvalidParameter;
      return win32::kWaitFailed;
    }
    // Every handle is checked before a signalled one is looked for, so a closed handle is reported
    // even when an earlier one would have ended the wait.
    for (std::size_t i = 0; i < handles.size(); ++i) {
      const auto it = open.find(handles[i]);
      if (it == open.end()) {
        last_error = kErrorInvalidHandle;
        return win32::kWaitFailed;
      }
    }
    // The first signalled handle, as Windows answers a wait for any.
    for (std::size_t i = 0; i < handles.size(); ++i) {
      const Object& object = open.at(handles[i]);
      // A process is signalled through the running table, by its id; an event carries its own
      // flag.
      if (object.process ? running.at(*object.process).ended : object.set) {
        return win32::kWaitObject0 + static_cast<std::uint32_t>(i);
      }
    }
    return win32::kWaitTimeout;
  }

  // The kind of reset goes only into the log. The fake's events never reset themselves, so a test
  // that cares about the kind has to compare the logged line.
  win32::Handle create_event(bool manual_reset, bool initial_state) override {
    log.push_back(std::string("CreateEventW(") + (manual_reset ? "manual" : "auto") + " reset, " +
                  (initial_state ? "set" : "not set") + ")");
    if (event_error != 0) {
      last_error = event_error;
      return nullptr;
    }
    return add({std::nullopt, initial_state});
  }

  bool set_event(win32::Handle event) override {
    log.push_back("SetEvent(" + name_of(event) + ")");
    open.at(event).set = true;
    return true;
  }

  // Upper-cases ASCII letters, as the system's table does among others.
  bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) override {
    const auto upper = [](char16_t c) {
      return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    };
    // Given both ends, std::equal also compares lengths, so render does not equal renderer.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char16_t x, char16_t y) { return upper(x) == upper(y); });
  }

  bool close_handle(win32::Handle handle) override {
    // Logged before the erase, since name_of would answer "closed" afterwards.
    log.push_back("CloseHandle(" + name_of(handle) + ")");
    // A second close of the same handle fails the test on the spot, while a missing close is found
    // in TearDown.
    if (open.erase(handle) == 0) {
      ADD_FAILURE() << "CloseHandle of a handle that is not open";
      return false;
    }
    return true;
  }

  // Those lines of the log that begin with call.
  std::vector<std::string> calls(const std::string& call) const {
    std::vector<std::string> out;
    // The added parenthesis makes the whole function name match, and rfind from position 0 accepts
    // it only at the start of the line.
    std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                 [&](const std::string& line) { return line.rfind(call + "(", 0) == 0; });
    return out;
  }

  // Kept in the order of the push_back calls, which is also the order in which the tests expect
  // processes to be opened and returned.
  std::vector<win32::ProcessEntry> snapshot;
  std::uint32_t snapshot_error = 0;
  // What the ids name when they are opened. An id missing here has no process, even if the
  // snapshot lists it.
  std::map<std::uint32_t, Running> running;
  std::uint32_t wait_error = 0;
  std::uint32_t event_error = 0;
  std::vector<std::string> waits;

  // Stands behind one open handle. With process filled it is a process handle and set has no
  // effect; without it, an event whose state is set.
  struct Object {
    // The process a process handle holds; none for an event.
    std::optional<std::uint32_t> process;
    bool set = false;
  };
  std::map<win32::Handle, Object> open;

 private:
  // Values go up by 4 from 0x104 and are not used again, so a closed handle cannot come to name a
  // later object and hide a use after the close.
  win32::Handle add(Object object) {
    next_handle_ += 4;
    const win32::Handle handle = testing::handle_of(next_handle_);
    open.emplace(handle, object);
    return handle;
  }

  std::string name_of(win32::Handle handle) const {
    const auto it = open.find(handle);
    if (it == open.end()) {
      return "closed";
    }
    return it->second.process ? "#" + std::to_string(*it->second.process) : "event";
  }

  std::uintptr_t next_handle_ = 0x100;
};

class WindowsProcessWatchTest : public ::testing::Test {
 protected:
  // Keyed by the 0x8007 form of the code and ending in a line break, as the system's messages do.
  // The reasons the tests expect have no line break, so it must be trimmed before the code is
  // added.
  WindowsProcessWatchTest() {
    api.messages[0x80070005] = u"Access is denied.\r\n";
    api.messages[0x80070006] = u"The handle is invalid.\r\n";
    api.messages[0x80070008] = u"Not enough memory resources are available.\r\n";
  }

  // Every handle the watch opened is closed once what holds it is gone.
  void TearDown() override {
    // Runs after the test body, whose held processes and wake signals are locals and already
    // destroyed. The watch still exists here, so a handle it kept for itself would be counted too.
    EXPECT_TRUE(api.open.empty()) << api.open.size() << " handles left open";
  }

  // Lists the process in the snapshot and makes it run, so both agree on the id. The listed name
  // and the image path are given apart because they may differ, as in case.
  void run(std::uint32_t id, std::u16string listed, std::u16string image_path) {
    api.snapshot.push_back({id, std::move(listed)});
    api.running[id].image_path = std::move(image_path);
  }

  // Declared before watch, which is built on it: members are destroyed in reverse order, so the
  // fake outlives the watch.
  FakeProcessApi api;
  WindowsProcessWatch watch{api};
};

std::vector<std::uint64_t> ids_of(const std::vector<std::unique_ptr<HeldProcess>>& held) {
  std::vector<std::uint64_t> ids;
  for (const auto& process : held) {
    ids.push_back(process->id());
  }
  return ids;
}

std::vector<std::string> names_of(const std::vector<std::unique_ptr<HeldProcess>>& held) {
  std::vector<std::string> names;
  for (const auto& process : held) {
    names.push_back(process->name());
  }
  return names;
}

// The access mask is part of each line, so a comparison of opens also fails when the watch asks
// for other rights. An empty list stands for no open at all.
std::vector<std::string> opens_of(std::initializer_list<std::uint32_t> ids) {
  std::vector<std::string> lines;
  for (std::uint32_t id : ids) {
    lines.push_back("OpenProcess(" + hex(kWaitAndNameAccess) + ", " + std::to_string(id) + ")");
  }
  return lines;
}

// --- Matching names as tasklist's "imagename eq" does --------------------

struct NameCase {
  const char* label;
  std::string name;
  std::vector<std::uint64_t> ids;
  // As read through the handle, not as the snapshot lists them.
  std::vector<std::string> names;
  // Only what matches in the snapshot is opened.
  std::vector<std::string> opened;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.label;
}

class WindowsProcessWatchNames : public WindowsProcessWatchTest,
                                 public ::testing::WithParamInterface<NameCase> {
 protected:
  // 41 is listed in capitals but its image is Render.EXE, which shows which of the two names is
  // reported. 42 and 43 are near misses for render, and 44 shares its name with this process, so
  // leaving that one out must go by id.
  WindowsProcessWatchNames() {
    run(0, u"[System Process]", u"");
    run(4, u"System", u"");
    run(kOwnId, u"nocto.exe", u"C:\\Tools\\nocto.exe");
    run(40, u"render.exe", u"C:\\Tools\\render.exe");
    run(41, u"RENDER.EXE", u"C:\\Other\\Render.EXE");
    run(42, u"render.com", u"C:\\Tools\\render.com");
    run(43, u"renderer.exe", u"C:\\Tools\\renderer.exe");
    run(44, u"nocto.exe", u"D:\\nocto.exe");
  }
};

TEST_P(WindowsProcessWatchNames, FindsWhatTasklistFinds) {
  const NameCase& c = GetParam();
  Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> held =
      watch.hold_named(c.name);
  ASSERT_TRUE(held.ok()) << held.error().reason;
  // Compared as vectors, so the order of the snapshot has to be kept.
  EXPECT_EQ(ids_of(held.value()), c.ids);
  EXPECT_EQ(names_of(held.value()), c.names);
  EXPECT_EQ(api.calls("OpenProcess"), c.opened);
}

// A name matches a listed name either whole or with .exe added, ignoring case. So render finds 40
// and 41 but neither render.com nor renderer.exe, while rend would need a rend.exe. For nocto both
// 7 and 44 match, but 7 is this process and is not even opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsProcessWatchNames,
    ::testing::Values(
        NameCase{"Exact", "render.exe", {40, 41}, {"render.exe", "Render.EXE"}, opens_of({40, 41})},
        NameCase{
            "AnyCase", "rEnDeR.eXe", {40, 41}, {"render.exe", "Render.EXE"}, opens_of({40, 41})},
        NameCase{
            "WithoutExe", "render", {40, 41}, {"render.exe", "Render.EXE"}, opens_of({40, 41})},
        NameCase{"WithoutExeInCapitals",
                 "RENDER",
                 {40, 41},
                 {"render.exe", "Render.EXE"},
                 opens_of({40, 41})},
        NameCase{"OtherExtensionNamedWhole", "render.com", {42}, {"render.com"}, opens_of({42})},
        NameCase{"NoPrefix", "rend", {}, {}, {}},
        NameCase{"NoLongerName", "render.exe.exe", {}, {}, {}},
        NameCase{"LongerNameWhole", "renderer", {43}, {"renderer.exe"}, opens_of({43})},
        NameCase{"ThisProcessLeftOut", "nocto", {44}, {"nocto.exe"}, opens_of({44})},
        NameCase{"IdleProcessLeftOut", "[System Process]", {}, {}, {}},
        NameCase{"None", "ffmpeg", {}, {}, {}}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// --- What changes between the snapshot and the open -----------------------

struct RaceCase {
  const char* label;
  // What becomes of process 41, listed as render.exe.
  FakeProcessApi::Running second;
  // When true, 41 is in the snapshot but not in running, so opening it fails as for an id that no
  // process has; second is then unused.
  bool vanished = false;
  std::vector<std::uint64_t> ids;
  std::vector<std::string> names;
  // For a failure, its reason; empty when the hold succeeds.
  std::string reason;
};

void PrintTo(const RaceCase& c, std::ostream* out) {
  *out << c.label;
}

class WindowsProcessWatchRaces : public WindowsProcessWatchTest,
                                 public ::testing::WithParamInterface<RaceCase> {};

TEST_P(WindowsProcessWatchRaces, TakesOnlyTheProcessListed) {
  const RaceCase& c = GetParam();
  run(40, u"render.exe", u"C:\\Tools\\render.exe");
  // Not done through run(), which would also make the process run; whether 41 does is up to the
  // case.
  api.snapshot.push_back({41, u"render.exe"});
  if (!c.vanished) {
    api.running[41] = c.second;
  }
  run(42, u"render.exe", u"C:\\Tools\\render.exe");
  Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> held =
      watch.hold_named("render");
  if (!c.reason.empty()) {
    // By now 40 has been opened and has to be given up again: TearDown fails if the error leaves
    // its handle open.
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error().kind, ProcessHoldError::Kind::failed);
    EXPECT_EQ(held.error().reason, c.reason);
    // Nothing after the failure is opened.
    EXPECT_EQ(api.calls("OpenProcess"), opens_of({40, 41}));
    return;
  }
  ASSERT_TRUE(held.ok()) << held.error().reason;
  EXPECT_EQ(ids_of(held.value()), c.ids);
  EXPECT_EQ(names_of(held.value()), c.names);
  // 42 is opened in each of these cases, so leaving 41 out must not end the walk through the
  // snapshot.
  EXPECT_EQ(api.calls("OpenProcess"), opens_of({40, 41, 42}));
}

// A process that is gone is left out, but one that cannot be opened for another reason fails the
// whole hold. IdReused is told by the image's file name, notepad.exe, which is not the name asked
// for. EndedJustAfterTheOpen opens well and is told only by a wait on its handle. Where the system
// has no message, the reason is the code alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsProcessWatchRaces,
    ::testing::Values(
        RaceCase{"StillRunning",
                 {u"C:\\Tools\\render.exe"},
                 false,
                 {40, 41, 42},
                 {"render.exe", "render.exe", "render.exe"},
                 ""},
        // The id went to another program after the snapshot.
        RaceCase{"IdReused",
                 {u"C:\\Windows\\notepad.exe"},
                 false,
                 {40, 42},
                 {"render.exe", "render.exe"},
                 ""},
        RaceCase{"EndedBeforeTheOpen", {}, true, {40, 42}, {"render.exe", "render.exe"}, ""},
        RaceCase{"EndedJustAfterTheOpen",
                 {u"C:\\Tools\\render.exe", true},
                 false,
                 {40, 42},
                 {"render.exe", "render.exe"},
                 ""},
        // Held all the same: the snapshot's name stands.
        RaceCase{"NameUnreadableThroughTheHandle",
                 {u""},
                 false,
                 {40, 41, 42},
                 {"render.exe", "render.exe", "render.exe"},
                 ""},
        // Never a silent skip.
        RaceCase{"AccessDenied",
                 {u"C:\\Tools\\render.exe", false, kErrorAccessDenied},
                 false,
                 {},
                 {},
                 "process 41: Access is denied. (0x80070005)"},
        RaceCase{"FailureWithoutAMessage",
                 {u"C:\\Tools\\render.exe", false, kErrorNoSystemResources},
                 false,
                 {},
                 {},
                 "process 41: 0x800705AA"}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.label); });

// A failed snapshot must not look like an empty one, which would mean that no process has the
// name. The reason names no process, as none had been reached.
TEST_F(WindowsProcessWatchTest, ASnapshotThatFailsIsAFailure) {
  api.snapshot_error = kErrorNotEnoughMemory;
  Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> held =
      watch.hold_named("render");
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error().kind, ProcessHoldError::Kind::failed);
  EXPECT_EQ(held.error().reason, "Not enough memory resources are available. (0x80070008)");
}

// --- Holding by id -----------------------------------------------------------

struct IdCase {
  const char* label;
  std::uint64_t id;
  // Empty when the hold is to succeed; text is then the name expected.
  std::optional<ProcessHoldError::Kind> error;
  // The name held, or the reason of a failure.
  std::string text;
  std::vector<std::string> opened;
};

void PrintTo(const IdCase& c, std::ostream* out) {
  *out << c.label;
}

class WindowsProcessWatchIds : public WindowsProcessWatchTest,
                               public ::testing::WithParamInterface<IdCase> {
 protected:
  // Only running is filled. The snapshot stays empty, so a hold by id that relied on it would find
  // nothing.
  WindowsProcessWatchIds() {
    api.running[40].image_path = u"C:\\Tools\\render.exe";
    api.running[41] = {u"C:\\Tools\\render.exe", true};
    api.running[42] = {u"C:\\Windows\\System32\\wininit.exe", false, kErrorAccessDenied};
    api.running[43] = {u""};
    api.running[44].image_path = u"C:\\Tools\\bad\xD800name.exe";
  }
};

TEST_P(WindowsProcessWatchIds, HoldsTheProcessWithThatId) {
  const IdCase& c = GetParam();
  Result<std::unique_ptr<HeldProcess>, ProcessHoldError> held = watch.hold_id(c.id);
  // Compared before the branch on the error, so failing cases check their opens too.
  EXPECT_EQ(api.calls("OpenProcess"), c.opened);
  if (c.error) {
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error().kind, *c.error);
    EXPECT_EQ(held.error().reason, c.text);
    return;
  }
  ASSERT_TRUE(held.ok()) << held.error().reason;
  EXPECT_EQ(held.value()->id(), c.id);
  EXPECT_EQ(held.value()->name(), c.text);
}

// A process that has ended counts as not found, the same as an id that never existed, and both
// give an empty reason. An unreadable name is no failure, but with no snapshot to fall back on it
// stays empty. The reason for a refused open lacks the "process 42:" that a hold by name puts in
// front. 0x100000028 has 0x28, which is 40, in its low 32 bits and must be turned away before any
// open.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsProcessWatchIds,
    ::testing::Values(
        IdCase{"Running", 40, std::nullopt, "render.exe", opens_of({40})},
        IdCase{"NoSuchId", 99, ProcessHoldError::Kind::not_found, "", opens_of({99})},
        IdCase{"AlreadyEnded", 41, ProcessHoldError::Kind::not_found, "", opens_of({41})},
        IdCase{"AccessDenied", 42, ProcessHoldError::Kind::failed, "Access is denied. (0x80070005)",
               opens_of({42})},
        IdCase{"NameUnreadable", 43, std::nullopt, "", opens_of({43})},
        // Text from outside: a lone surrogate is not carried into UTF-8.
        IdCase{"NameNotValidUnicode", 44, std::nullopt, "bad\xEF\xBF\xBDname.exe", opens_of({44})},
        // Not cut to the 32 bits Windows ids have, which would name 40.
        IdCase{"BeyondWindowsIds", 0x100000028, ProcessHoldError::Kind::not_found, "", {}}),
    [](const ::testing::TestParamInfo<IdCase>& info) { return std::string(info.param.label); });

TEST_F(WindowsProcessWatchTest, HoldsByAHandleThatWaitsAndNamesOnly) {
  api.running[40].image_path = u"C:\\Tools\\render.exe";
  Result<std::unique_ptr<HeldProcess>, ProcessHoldError> held = watch.hold_id(40);
  ASSERT_TRUE(held.ok());
  // The order matters: the wait of 0 ms shows whether the process had already ended when it was
  // opened, and only then is its name read. No snapshot is taken.
  EXPECT_EQ(api.log, (std::vector<std::string>{"OpenProcess(0x101000, 40)",
                                               "WaitForMultipleObjects({#40}, 0)",
                                               "QueryFullProcessImageNameW(#40)"}));
  // The held process owns its handle, so destroying it is what closes the handle.
  held.value().reset();
  EXPECT_EQ(api.log.back(), "CloseHandle(#40)");
}

TEST_F(WindowsProcessWatchTest, OwnIdIsTheSystems) {
  EXPECT_EQ(watch.own_id(), kOwnId);
}

// --- The wait ----------------------------------------------------------------

struct WaitCase {
  const char* label;
  // Which of 40, 41, 42 have ended when the wait is made.
  std::vector<std::uint32_t> ended;
  bool with_wake = true;
  // Needs with_wake, because the test raises the signal through the pointer that with_wake fills.
  bool raised = false;
  std::uint32_t wait_error = 0;
  // Indexes into the list given to wait, not process ids: 41 is position 1.
  std::vector<std::size_t> positions;
  // The error of a failed wait; empty when it succeeds.
  std::string error;
};

void PrintTo(const WaitCase& c, std::ostream* out) {
  *out << c.label;
}

class WindowsProcessWatchWaits : public WindowsProcessWatchTest,
                                 public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WindowsProcessWatchWaits, SaysWhichHaveEnded) {
  const WaitCase& c = GetParam();
  std::vector<std::unique_ptr<HeldProcess>> held;
  // All three are held while they still run. Ending them first would make hold_id answer not_found
  // and leave no value to take.
  for (std::uint32_t id : {40u, 41u, 42u}) {
    api.running[id].image_path = u"C:\\Tools\\render.exe";
    held.push_back(std::move(watch.hold_id(id)).value());
  }
  std::unique_ptr<WakeSignal> wake;
  if (c.with_wake) {
    wake = std::move(watch.make_wake_signal()).value();
  }
  if (c.raised) {
    wake->raise();
  }
  for (std::uint32_t id : c.ended) {
    api.running[id].ended = true;
  }
  // Set only after the holds, which make a wait of their own and would fail with it.
  api.wait_error = c.wait_error;
  api.waits.clear();
  // Plain pointers that own nothing, so held has to live until the wait is over.
  const std::vector<HeldProcess*> pointers{held[0].get(), held[1].get(), held[2].get()};
  Result<ProcessWaitEnd, std::string> end = watch.wait(pointers, wake.get(), 500ms);
  ASSERT_FALSE(api.waits.empty());
  // The wake event comes after the processes, so an index that Windows answers is also the
  // position of the process. As the first signalled handle wins, an ended process is not hidden by
  // a raised wake either.
  EXPECT_EQ(api.waits[0], c.with_wake ? "WaitForMultipleObjects({#40, #41, #42, event}, 500)"
                                      : "WaitForMultipleObjects({#40, #41, #42}, 500)");
  if (!c.error.empty()) {
    ASSERT_FALSE(end.ok());
    EXPECT_EQ(end.error(), c.error);
    return;
  }
  ASSERT_TRUE(end.ok()) << end.error();
  EXPECT_EQ(end.value().ended, c.positions);
}

// A wake and a time-out both succeed with nothing ended. In SeveralEnded the first wait answers
// index 0, for 40, and 42 at position 2 is found by asking again about the handles after it.
// WokenAndOneEnded reports position 1 although the wake was raised too.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsProcessWatchWaits,
    ::testing::Values(WaitCase{"TimedOut", {}, true, false, 0, {}, ""},
                      WaitCase{"TimedOutWithoutWake", {}, false, false, 0, {}, ""},
                      WaitCase{"OneEnded", {41}, true, false, 0, {1}, ""},
                      WaitCase{"OneEndedWithoutWake", {42}, false, false, 0, {2}, ""},
                      // Windows names the first only; the others are all said at once.
                      WaitCase{"SeveralEnded", {40, 42}, true, false, 0, {0, 2}, ""},
                      WaitCase{"AllEnded", {40, 41, 42}, true, false, 0, {0, 1, 2}, ""},
                      WaitCase{"Woken", {}, true, true, 0, {}, ""},
                      WaitCase{"WokenAndOneEnded", {41}, true, true, 0, {1}, ""},
                      WaitCase{"Failed",
                               {},
                               true,
                               false,
                               kErrorInvalidHandle,
                               {},
                               "The handle is invalid. (0x80070006)"}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.label); });

// The processes after the first one named are asked for without waiting.
TEST_F(WindowsProcessWatchTest, TheOthersEndedAreAskedForWithoutWaiting) {
  std::vector<std::unique_ptr<HeldProcess>> held;
  for (std::uint32_t id : {40u, 41u, 42u, 43u}) {
    api.running[id].image_path = u"C:\\Tools\\render.exe";
    held.push_back(std::move(watch.hold_id(id)).value());
  }
  api.running[41].ended = true;
  api.running[43].ended = true;
  api.waits.clear();
  const std::vector<HeldProcess*> pointers{held[0].get(), held[1].get(), held[2].get(),
                                           held[3].get()};
  // The first wait answers index 1, which means that 40 at index 0 was not signalled, so only 42
  // and 43 are asked about next. That wait answers 1 within its own list, and adding the 2 handles
  // skipped gives position 3. Nothing follows 43, so there is no third wait.
  Result<ProcessWaitEnd, std::string> end = watch.wait(pointers, nullptr, std::nullopt);
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(end.value().ended, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(api.waits, (std::vector<std::string>{
                           "WaitForMultipleObjects({#40, #41, #42, #43}, INFINITE)",
                           "WaitForMultipleObjects({#42, #43}, 0)",
                       }));
}

struct TimeoutCase {
  const char* label;
  std::optional<std::chrono::nanoseconds> timeout;
  // As the fake logs it: INFINITE or a decimal number.
  std::string milliseconds;
};

void PrintTo(const TimeoutCase& c, std::ostream* out) {
  *out << c.label;
}

class WindowsProcessWatchTimeouts : public WindowsProcessWatchTest,
                                    public ::testing::WithParamInterface<TimeoutCase> {};

// Rounded up, so that a wait never ends before its time.
TEST_P(WindowsProcessWatchTimeouts, WaitsWholeMillisecondsNeverLess) {
  const TimeoutCase& c = GetParam();
  api.running[40].image_path = u"C:\\Tools\\render.exe";
  std::unique_ptr<HeldProcess> held = std::move(watch.hold_id(40)).value();
  // Drops the wait that hold_id made, so that only the one under test is compared.
  api.waits.clear();
  HeldProcess* const pointers[] = {held.get()};
  ASSERT_TRUE(watch.wait(pointers, nullptr, c.timeout).ok());
  EXPECT_EQ(api.waits,
            (std::vector<std::string>{"WaitForMultipleObjects({#40}, " + c.milliseconds + ")"}));
}

// 1 ms and 1 ns is 1,000,001 ns and becomes 2 ms. Sixty days are 5,184,000,000 ms, more than 32
// bits hold, and are cut to 4294967294, one below INFINITE. The longest timeout leaves no room for
// rounding up by adding 999,999 ns first, which would overflow. A negative timeout asks without
// waiting and must not wrap round to a huge one.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsProcessWatchTimeouts,
    ::testing::Values(TimeoutCase{"None", std::nullopt, "INFINITE"}, TimeoutCase{"Zero", 0ns, "0"},
                      TimeoutCase{"Negative", -5ms, "0"}, TimeoutCase{"OneNanosecond", 1ns, "1"},
                      TimeoutCase{"OneMillisecond", 1ms, "1"},
                      TimeoutCase{"JustOverOneMillisecond", 1ms + 1ns, "2"},
                      TimeoutCase{"HalfASecond", 500ms, "500"},
                      // Short of INFINITE, which would never end.
                      TimeoutCase{"Months", std::chrono::hours(24 * 60), "4294967294"},
                      TimeoutCase{"Longest", std::chrono::nanoseconds::max(), "4294967294"}),
    [](const ::testing::TestParamInfo<TimeoutCase>& info) {
      return std::string(info.param.label);
    });

// --- The wake signal -------------------------------------------------------

// It stays raised, so that a wait after the raise ends at once too.
TEST_F(WindowsProcessWatchTest, TheWakeSignalIsAnEventThatStaysSet) {
  Result<std::unique_ptr<WakeSignal>, std::string> wake = watch.make_wake_signal();
  ASSERT_TRUE(wake.ok());
  // Manual reset is what keeps the event set: Windows clears an auto-reset event as soon as one
  // wait has been released by it.
  EXPECT_EQ(api.log, (std::vector<std::string>{"CreateEventW(manual reset, not set)"}));
  wake.value()->raise();
  EXPECT_EQ(api.log.back(), "SetEvent(event)");
  wake.value().reset();
  EXPECT_EQ(api.log.back(), "CloseHandle(event)");
}

// The failure comes back as text with its code, and no event is left behind to close.
TEST_F(WindowsProcessWatchTest, AWakeSignalThatCannotBeMadeIsAnError) {
  api.event_error = kErrorNotEnoughMemory;
  Result<std::unique_ptr<WakeSignal>, std::string> wake = watch.make_wake_signal();
  ASSERT_FALSE(wake.ok());
  EXPECT_EQ(wake.error(), "Not enough memory resources are available. (0x80070008)");
}

// --- Capacity ----------------------------------------------------------------

// The countdown's wait keeps four of the 64 handles for itself: 60 processes.
TEST_F(WindowsProcessWatchTest, OneWaitTakesSixtyProcessesAndTheWake) {
  EXPECT_EQ(watch.wait_capacity(), 60u);
  for (std::uint32_t id = 100; id < 160; ++id) {
    run(id, u"render.exe", u"C:\\Tools\\render.exe");
  }
  Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> held =
      watch.hold_named("render");
  ASSERT_TRUE(held.ok());
  ASSERT_EQ(held.value().size(), 60u);
  std::unique_ptr<WakeSignal> wake = std::move(watch.make_wake_signal()).value();
  std::vector<HeldProcess*> pointers;
  for (const auto& process : held.value()) {
    pointers.push_back(process.get());
  }
  // The last process is the one to end, so a wait that left out the tail of the list would miss
  // it. Ids start at 100, so 159 is position 59; with the wake the wait takes 61 handles, within
  // the 64 allowed.
  api.running[159].ended = true;
  Result<ProcessWaitEnd, std::string> end = watch.wait(pointers, wake.get(), 500ms);
  ASSERT_TRUE(end.ok()) << end.error();
  EXPECT_EQ(end.value().ended, (std::vector<std::size_t>{59}));
}

// A 61st process refuses the command line before any wait.
TEST_F(WindowsProcessWatchTest, MoreThanOneWaitTakesIsRefusedAtTheStart) {
  // Ids 100 to 160 make 61 processes, one more than wait_capacity() gives.
  for (std::uint32_t id = 100; id < 161; ++id) {
    run(id, u"render.exe", u"C:\\Tools\\render.exe");
  }
  // A single name is enough to go over the limit, so what counts is the processes found and not
  // the references given.
  Result<HeldProcesses, AwaitRefusal> held =
      hold_awaited(watch, {ProcessRef{std::nullopt, "render"}});
  ASSERT_FALSE(held.ok());
  // Marks the refusal as a fault in what was asked for, so the message speaks of --after and gives
  // both numbers. TearDown still runs, so a handle opened before the refusal has to be closed.
  EXPECT_TRUE(held.error().usage);
  EXPECT_EQ(held.error().message, "--after names 61 processes; at most 60 can be waited for");
}

}  // namespace
}  // namespace nocto
