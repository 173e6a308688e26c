/*
 * Checks how a console window's title and taskbar progress are driven, and on which thread. Fakes
 * record the Windows calls as strings, and the choice of worker decides when the posted taskbar
 * work runs: at once, when the test says so, or on a real background thread. Title calls are
 * expected on the caller's thread, while the taskbar calls go through the worker from entering the
 * COM apartment to leaving it. The last test joins the window to a countdown and a desktop notice
 * and compares the threads that made the calls.
 */
#include "os/window/windows_console_window.hpp"

#include "console_fakes.hpp"
#include "countdown/console_status.hpp"
#include "fakes.hpp"
#include "os/session/windows_desktop_notice.hpp"
#include "win32_fakes.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nocto {
namespace {

using namespace std::chrono_literals;
using testing::hex;
using testing::pointer;

// GetConsoleTitleW, SetConsoleTitleW, GetConsoleWindow, the COM calls and
// ITaskbarList3, all logged to one list in the order made.
class RecordingWindowApis final : public win32::ConsoleTitleApi, public win32::TaskbarApi {
 public:
  class List final : public win32::TaskbarList {
   public:
    explicit List(RecordingWindowApis& apis) : apis_(apis) {}
    // Logging in the destructor makes the moment the owner drops the list visible, so the tests
    // can check that it comes before CoUninitialize.
    ~List() override { apis_.log.push_back("Release()"); }
    win32::HResult hr_init() override {
      apis_.log.push_back("HrInit()");
      return apis_.hr_init_result;
    }
    win32::HResult set_progress_state(win32::Handle window, std::uint32_t flags) override {
      apis_.log.push_back("SetProgressState(" + pointer(window) + ", " + hex(flags) + ")");
      return win32::kSOk;
    }
    win32::HResult set_progress_value(win32::Handle window, std::uint64_t completed,
                                      std::uint64_t total) override {
      apis_.log.push_back("SetProgressValue(" + pointer(window) + ", " + std::to_string(completed) +
                          ", " + std::to_string(total) + ")");
      return win32::kSOk;
    }

   private:
    RecordingWindowApis& apis_;
  };

  std::optional<std::u16string> get_console_title() override {
    log.push_back("GetConsoleTitleW()");
    return title;
  }
  bool set_console_title(const char16_t* text) override {
    log.push_back("SetConsoleTitleW(" + testing::ascii(text) + ")");
    // Kept so that a test can check which title the console is left with, besides the calls that
    // led there.
    title = text;
    return true;
  }

  win32::Handle get_console_window() override {
    log.push_back("GetConsoleWindow()");
    return window;
  }
  bool is_window_visible(win32::Handle w) override {
    log.push_back("IsWindowVisible(" + hex(reinterpret_cast<std::uintptr_t>(w)) + ")");
    return visible;
  }
  bool visible = true;
  win32::HResult co_initialize_ex(std::uint32_t flags) override {
    log.push_back("CoInitializeEx(" + hex(flags) + ")");
    return co_initialize_result;
  }
  void co_uninitialize() override { log.push_back("CoUninitialize()"); }
  std::unique_ptr<win32::TaskbarList> create_taskbar_list(win32::HResult* result) override {
    log.push_back("CoCreateInstance(CLSID_TaskbarList, IID_ITaskbarList3)");
    *result = create_result;
    // On failure no List is made, so no "Release()" may appear in the log for this path.
    if (!win32::succeeded(create_result)) {
      return nullptr;
    }
    return std::make_unique<List>(*this);
  }

  // Without a value the title cannot be read, which is a different case from a title that is
  // empty.
  std::optional<std::u16string> title = u"Command Prompt";
  win32::Handle window = testing::handle_of(0x1234);
  win32::HResult co_initialize_result = win32::kSOk;
  win32::HResult create_result = win32::kSOk;
  win32::HResult hr_init_result = win32::kSOk;
  std::vector<std::string> log;
};

// Runs each task at once, on the caller's thread, so that a test sees the
// calls in order.
class InlineWorker final : public BackgroundWorker {
 public:
  // The task has finished when post returns, so a test can compare the log right after a call
  // without waiting.
  void post(std::function<void()> task) override { task(); }
};

std::unique_ptr<BackgroundWorker> inline_worker() {
  return std::make_unique<InlineWorker>();
}

// Holds the tasks until the test runs them: what the caller's thread does
// by itself.
class HeldWorker final : public BackgroundWorker {
 public:
  // The queue belongs to the test and is only referenced here, so the tasks outlive the worker and
  // can still be run after the window that owns it is gone.
  explicit HeldWorker(std::vector<std::function<void()>>& tasks) : tasks_(tasks) {}
  void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
  bool wait_until_done(std::chrono::milliseconds limit) override {
    waits.push_back(limit);
    // Nothing is run or waited for here: with tasks still held the answer is false at once, as if
    // the limit had passed.
    return tasks_.empty();
  }
  std::vector<std::chrono::milliseconds> waits;

 private:
  std::vector<std::function<void()>>& tasks_;
};

// Both codes have the top bit set, which marks an HRESULT as a failure.
constexpr win32::HResult kClassNotRegistered = static_cast<win32::HResult>(0x80040154);
constexpr win32::HResult kChangedMode = static_cast<win32::HResult>(0x80010106);

TEST(WindowsConsoleWindow, TheTitleIsReadFirstAndPutBack) {
  RecordingWindowApis apis;
  WindowsConsoleWindow window(apis, apis, inline_worker());
  ASSERT_TRUE(window.save_title());
  window.set_title("Nocto: lock in 0:02");
  window.set_title("Nocto: lock in 0:01");
  window.restore_title();
  // The second restore must do nothing: the expected log holds a single write of the old title.
  window.restore_title();
  EXPECT_EQ(apis.log, (std::vector<std::string>{"GetConsoleTitleW()",
                                                "SetConsoleTitleW(\"Nocto: lock in 0:02\")",
                                                "SetConsoleTitleW(\"Nocto: lock in 0:01\")",
                                                "SetConsoleTitleW(\"Command Prompt\")"}));
  EXPECT_EQ(apis.title, u"Command Prompt");
}

// The empty title is saved and written back like any other. For the unreadable one save_title
// returns false, and from then on neither set_title nor restore_title may write, because there
// would be nothing to put back.
TEST(WindowsConsoleWindow, AnEmptyTitleComesBackEmptyAndAnUnreadableOneIsNotTouched) {
  RecordingWindowApis apis;
  apis.title = u"";
  {
    WindowsConsoleWindow window(apis, apis, inline_worker());
    ASSERT_TRUE(window.save_title());
    window.set_title("Nocto: lock in 0:01");
  }  // put back when the window goes away
  EXPECT_EQ(apis.title, u"");
  // Cleared only after the first window is destroyed, since its destructor writes the title and
  // would otherwise leave entries in the second half's log.
  apis.log.clear();
  apis.title.reset();
  WindowsConsoleWindow window(apis, apis, inline_worker());
  EXPECT_FALSE(window.save_title());
  window.set_title("Nocto: lock in 0:01");
  window.restore_title();
  EXPECT_EQ(apis.log, (std::vector<std::string>{"GetConsoleTitleW()"}));
}

// The expected order is part of the contract: the apartment is entered before the list is created,
// the list is initialised before its first use, and it is released before the apartment is left.
// The second end_progress adds no call.
TEST(WindowsConsoleWindow, ProgressOnTheConsoleWindowsTaskbarButton) {
  RecordingWindowApis apis;
  {
    WindowsConsoleWindow window(apis, apis, inline_worker());
    ASSERT_TRUE(window.begin_progress());
    window.set_progress(1, 300);
    window.set_progress(2, 300);
    window.end_progress();
    window.end_progress();
  }
  EXPECT_EQ(apis.log, (std::vector<std::string>{
                          "GetConsoleWindow()",
                          "CoInitializeEx(0x6)",
                          "CoCreateInstance(CLSID_TaskbarList, IID_ITaskbarList3)",
                          "HrInit()",
                          "SetProgressState(0x1234, 0x2)",
                          "SetProgressValue(0x1234, 1, 300)",
                          "SetProgressValue(0x1234, 2, 300)",
                          "SetProgressState(0x1234, 0x0)",
                          "Release()",
                          "CoUninitialize()",
                      }));
}

TEST(WindowsConsoleWindow, ProgressThatEndsWithTheWindowIsClearedToo) {
  RecordingWindowApis apis;
  {
    WindowsConsoleWindow window(apis, apis, inline_worker());
    // There is no end_progress here, so the closing calls can come only from the window's
    // destructor at the end of the block.
    ASSERT_TRUE(window.begin_progress());
  }
  // Fewer than three entries would put end() - 3 before the start of the vector, so the test has
  // to stop here.
  ASSERT_GE(apis.log.size(), 3u);
  EXPECT_EQ(
      std::vector<std::string>(apis.log.end() - 3, apis.log.end()),
      (std::vector<std::string>{"SetProgressState(0x1234, 0x0)", "Release()", "CoUninitialize()"}));
}

// Nothing of COM happens on the caller's thread, and a worker that is behind
// shows only the latest value.
TEST(WindowsConsoleWindow, TheTaskbarCallsAreTheWorkersAndAStaleValueIsSkipped) {
  RecordingWindowApis apis;
  // Declared outside the block because tasks posted by the window are run after it has been
  // destroyed.
  std::vector<std::function<void()>> tasks;
  {
    WindowsConsoleWindow window(apis, apis, std::make_unique<HeldWorker>(tasks));
    // True although no task has run yet: the result cannot say whether the taskbar list will be
    // obtained, only that the work was accepted.
    EXPECT_TRUE(window.begin_progress());
    window.set_progress(1, 300);
    window.set_progress(2, 300);
    window.set_progress(3, 300);
    EXPECT_TRUE(apis.log.empty());
    // The first value task to run finds 3 as the latest value, so 1 and 2 are not shown and 3 is
    // shown once. Iterating like this relies on the tasks not posting more, as growth of the
    // vector would invalidate the loop.
    for (auto& task : tasks) {
      task();
    }
    // Emptied so that the size check below counts only what is posted from here on.
    tasks.clear();
    window.set_progress(4, 300);
    window.end_progress();
    window.set_progress(5, 300);
    // Three calls leave two tasks: a value set after the end posts nothing.
    EXPECT_EQ(tasks.size(), 2u);
  }
  // The window no longer exists here, so a task must own or share whatever it uses. The value 4
  // was still waiting when the end was asked for and is left out, so the log goes from 3 straight
  // to clearing the state.
  for (auto& task : tasks) {
    task();
  }
  EXPECT_EQ(apis.log, (std::vector<std::string>{
                          "GetConsoleWindow()",
                          "CoInitializeEx(0x6)",
                          "CoCreateInstance(CLSID_TaskbarList, IID_ITaskbarList3)",
                          "HrInit()",
                          "SetProgressState(0x1234, 0x2)",
                          "SetProgressValue(0x1234, 3, 300)",
                          "SetProgressState(0x1234, 0x0)",
                          "Release()",
                          "CoUninitialize()",
                      }));
}

TEST(DetachedWorker, RunsTasksInOrderAwayFromTheCaller) {
  const std::thread::id caller = std::this_thread::get_id();
  // The results are held by shared pointers that the tasks copy, so they stay valid on the
  // worker's thread however long it runs.
  auto done = std::make_shared<std::promise<std::vector<int>>>();
  auto order = std::make_shared<std::vector<int>>();
  auto same_thread = std::make_shared<bool>(false);
  {
    // The worker object is destroyed at the end of this block, possibly with tasks still queued;
    // they must run all the same, or the future below would not get its value.
    std::unique_ptr<BackgroundWorker> worker = make_detached_worker();
    for (int i = 0; i < 5; ++i) {
      // Capturing by value gives each task its own i and its own share of the results; a reference
      // to i would dangle once the loop moves on.
      worker->post([=] {
        order->push_back(i);
        *same_thread = *same_thread || std::this_thread::get_id() == caller;
      });
    }
    worker->post([done, order] { done->set_value(*order); });
  }
  std::future<std::vector<int>> result = done->get_future();
  // get() blocks until the last task has set the value. That also orders the earlier writes before
  // the read of same_thread, which is why a plain bool is enough.
  EXPECT_EQ(result.get(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(*same_thread);
}

// A pseudo-console's window is hidden; the classic console's is shown; a
// console without a window cannot tell.
TEST(WindowsConsoleWindow, TellsAHiddenWindowFromAShownOne) {
  RecordingWindowApis apis;
  WindowsConsoleWindow window(apis, apis, inline_worker());
  EXPECT_EQ(window.window_hidden(), std::optional<bool>(false));
  apis.visible = false;
  EXPECT_EQ(window.window_hidden(), std::optional<bool>(true));
  // With no window handle there is nothing to ask about, so the log ends with a GetConsoleWindow
  // that no IsWindowVisible follows.
  apis.window = nullptr;
  EXPECT_EQ(window.window_hidden(), std::nullopt);
  EXPECT_EQ(apis.log, (std::vector<std::string>{"GetConsoleWindow()", "IsWindowVisible(0x1234)",
                                                "GetConsoleWindow()", "IsWindowVisible(0x1234)",
                                                "GetConsoleWindow()"}));
}

// The end of the progress is waited for, a bounded while, so that the
// process does not end before the bar is off the button.
TEST(WindowsConsoleWindow, TheEndOfTheProgressIsWaitedForABoundedWhile) {
  RecordingWindowApis apis;
  std::vector<std::function<void()>> tasks;
  auto worker = std::make_unique<HeldWorker>(tasks);
  // Moving the unique_ptr passes on ownership but leaves the object where it is, so this reference
  // stays usable while the window lives.
  HeldWorker& held = *worker;
  WindowsConsoleWindow window(apis, apis, std::move(worker));
  EXPECT_TRUE(window.begin_progress());
  EXPECT_TRUE(held.waits.empty());
  // The held worker runs nothing and reports that it is not done, so this also shows that
  // end_progress returns when the wait fails.
  window.end_progress();
  ASSERT_EQ(held.waits.size(), 1u);
  EXPECT_GT(held.waits[0], std::chrono::milliseconds(0));
  EXPECT_LE(held.waits[0], std::chrono::milliseconds(500));
}

// A worker stuck in a task is waited for no longer than asked; once the
// task returns, the wait ends with the queue empty.
TEST(DetachedWorker, WaitsUntilDoneAtMostTheLimit) {
  auto release = std::make_shared<std::promise<void>>();
  // A shared_future can be copied, which a task stored in a std::function must be; a plain future
  // could only be moved.
  std::shared_future<void> released = release->get_future().share();
  std::unique_ptr<BackgroundWorker> worker = make_detached_worker();
  // With nothing posted the worker is already done, so even a limit of zero succeeds.
  EXPECT_TRUE(worker->wait_until_done(std::chrono::milliseconds(0)));
  auto ran = std::make_shared<std::atomic<bool>>(false);
  worker->post([released] { released.wait(); });
  worker->post([ran] { ran->store(true); });
  // The first task blocks until release is set, so the limit must run out, and the second task,
  // queued behind it, cannot have run.
  EXPECT_FALSE(worker->wait_until_done(std::chrono::milliseconds(20)));
  EXPECT_FALSE(ran->load());
  release->set_value();
  // The long limit is only a ceiling: the wait returns as soon as both tasks are done.
  EXPECT_TRUE(worker->wait_until_done(std::chrono::seconds(30)));
  EXPECT_TRUE(ran->load());
}

// One way for the start of the progress to fail: what each step returns, and the complete log
// expected from begin, one value and end.
struct TaskbarFailure {
  std::string name;
  bool window;
  win32::HResult co_initialize;
  win32::HResult create;
  win32::HResult hr_init;
  std::vector<std::string> log;
};

class WindowsTaskbarFailure : public ::testing::TestWithParam<TaskbarFailure> {};

// Whatever step fails, what was taken is given back, the apartment is left
// only if it was entered, and later calls make no taskbar call.
TEST_P(WindowsTaskbarFailure, GivesBackWhatItTook) {
  const TaskbarFailure& c = GetParam();
  RecordingWindowApis apis;
  apis.window = c.window ? testing::handle_of(0x1234) : nullptr;
  apis.co_initialize_result = c.co_initialize;
  apis.create_result = c.create;
  apis.hr_init_result = c.hr_init;
  WindowsConsoleWindow window(apis, apis, inline_worker());
  // The result is ignored on purpose of the case list: what counts is that the two calls after it
  // add nothing to the log.
  window.begin_progress();
  window.set_progress(1, 2);
  window.end_progress();
  EXPECT_EQ(apis.log, c.log);
}

// The cases fail one step later each time, so the cleanup grows with them. A changed apartment
// mode means the apartment was not entered, so no CoUninitialize follows. S_FALSE is a success
// code and still has to be balanced by one. Release appears only when a list was created, as in
// the HrInit case.
INSTANTIATE_TEST_SUITE_P(
    Steps, WindowsTaskbarFailure,
    ::testing::Values(
        TaskbarFailure{
            "NoWindow", false, win32::kSOk, win32::kSOk, win32::kSOk, {"GetConsoleWindow()"}},
        TaskbarFailure{"OtherApartment",
                       true,
                       kChangedMode,
                       win32::kSOk,
                       win32::kSOk,
                       {"GetConsoleWindow()", "CoInitializeEx(0x6)"}},
        TaskbarFailure{
            "NoTaskbarList",
            true,
            win32::kSFalse,
            kClassNotRegistered,
            win32::kSOk,
            {"GetConsoleWindow()", "CoInitializeEx(0x6)",
             "CoCreateInstance(CLSID_TaskbarList, IID_ITaskbarList3)", "CoUninitialize()"}},
        TaskbarFailure{"HrInitFails",
                       true,
                       win32::kSOk,
                       win32::kSOk,
                       kClassNotRegistered,
                       {"GetConsoleWindow()", "CoInitializeEx(0x6)",
                        "CoCreateInstance(CLSID_TaskbarList, IID_ITaskbarList3)", "HrInit()",
                        "Release()", "CoUninitialize()"}}),
    [](const ::testing::TestParamInfo<TaskbarFailure>& info) { return info.param.name; });

// The taskbar and the session's message calls, each with the thread that made
// it; either may be called from several threads at once, so they lock what
// they record. A send is waited for with a limit (a fault, not a slow
// machine, runs into it).
class ThreadedWindowsCalls final : public win32::TaskbarApi, public win32::SessionMessageApi {
 public:
  // A call together with the thread that made it, so that the test can compare threads as well as
  // order.
  struct Call {
    std::string what;
    std::thread::id thread;
  };

  class List final : public win32::TaskbarList {
   public:
    explicit List(ThreadedWindowsCalls& calls) : calls_(calls) {}
    ~List() override { calls_.record("Release()"); }
    win32::HResult hr_init() override {
      calls_.record("HrInit()");
      return win32::kSOk;
    }
    win32::HResult set_progress_state(win32::Handle, std::uint32_t flags) override {
      calls_.record("SetProgressState(" + hex(flags) + ")");
      return win32::kSOk;
    }
    win32::HResult set_progress_value(win32::Handle, std::uint64_t completed,
                                      std::uint64_t total) override {
      calls_.record("SetProgressValue(" + std::to_string(completed) + ", " + std::to_string(total) +
                    ")");
      return win32::kSOk;
    }

   private:
    ThreadedWindowsCalls& calls_;
  };

  win32::Handle get_console_window() override {
    record("GetConsoleWindow()");
    return testing::handle_of(0x1234);
  }
  bool is_window_visible(win32::Handle) override {
    record("IsWindowVisible()");
    return true;
  }
  win32::HResult co_initialize_ex(std::uint32_t flags) override {
    record("CoInitializeEx(" + hex(flags) + ")");
    return win32::kSOk;
  }
  void co_uninitialize() override { record("CoUninitialize()"); }
  std::unique_ptr<win32::TaskbarList> create_taskbar_list(win32::HResult* result) override {
    record("CoCreateInstance()");
    *result = win32::kSOk;
    return std::make_unique<List>(*this);
  }

  std::uint32_t get_current_process_id() override { return 4321; }
  bool process_id_to_session_id(std::uint32_t, std::uint32_t* session_id) override {
    *session_id = 1;
    return true;
  }
  std::uint32_t wts_get_active_console_session_id() override { return 1; }
  bool wts_send_message(std::uint32_t session_id, const char16_t* title, std::uint32_t,
                        const char16_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t* response, bool wait) override {
    *response = wait ? 32000 : 32001;  // IDTIMEOUT, IDASYNC
    std::lock_guard lock(mutex_);
    // The thread id is taken inside the call itself, so it names the sender and not whoever reads
    // the list later.
    sends_.push_back(
        {"WTSSendMessageW(" + std::to_string(session_id) + ", " + testing::ascii(title) + ")",
         std::this_thread::get_id()});
    sent_.notify_all();
    return true;
  }

  void record(std::string what) {
    std::lock_guard lock(mutex_);
    taskbar_.push_back({std::move(what), std::this_thread::get_id()});
  }
  // Returns a copy made under the lock, so the caller can walk it while other threads go on
  // recording.
  std::vector<Call> taskbar() const {
    std::lock_guard lock(mutex_);
    return taskbar_;
  }
  // Returns as soon as there is at least one send, or when the limit passes, in which case the
  // list is empty. The predicate also covers a send made before the wait began, whose notification
  // would otherwise be missed.
  std::vector<Call> sends(std::chrono::seconds wait_for_one) const {
    std::unique_lock lock(mutex_);
    sent_.wait_for(lock, wait_for_one, [this] { return !sends_.empty(); });
    return sends_;
  }

 private:
  // Mutable because the const readers have to lock it too.
  mutable std::mutex mutex_;
  mutable std::condition_variable sent_;
  std::vector<Call> taskbar_;
  std::vector<Call> sends_;
};

// A title that is read and set on the caller's thread.
class PlainTitle final : public win32::ConsoleTitleApi {
 public:
  // The answer does not follow what was set, so the title to put back is "Command Prompt" whenever
  // it is read. There is no lock here, so one thread at a time may use it.
  std::optional<std::u16string> get_console_title() override { return u"Command Prompt"; }
  bool set_console_title(const char16_t* text) override {
    titles.push_back(testing::ascii(text));
    return true;
  }
  std::vector<std::string> titles;
};

// A detached worker that the test can also wait for.
class SharedWorker final : public BackgroundWorker {
 public:
  // The window needs sole ownership of its worker, so it gets this wrapper while the test keeps a
  // share of the real one behind it.
  explicit SharedWorker(std::shared_ptr<BackgroundWorker> inner) : inner_(std::move(inner)) {}
  void post(std::function<void()> task) override { inner_->post(std::move(task)); }
  bool wait_until_done(std::chrono::milliseconds limit) override {
    return inner_->wait_until_done(limit);
  }

 private:
  std::shared_ptr<BackgroundWorker> inner_;
};

// A minute and a second counted down in a classic console window, with the
// taskbar calls on a real worker and the notice on a thread of its own:
// every COM call is made on the one thread that entered the apartment,
// which is not the countdown's, and the notice is sent from neither of them,
// so that a desktop that takes its time holds up neither the line nor the
// button.
TEST(WindowsConsoleWindow, ACountdownsTaskbarAndNoticeRunOnThreadsOfTheirOwn) {
  // Declared before the window and the notice, which keep using it, and so destroyed after them.
  ThreadedWindowsCalls calls;
  PlainTitle title;
  const std::shared_ptr<BackgroundWorker> worker = make_detached_worker();
  WindowsConsoleWindow window(title, calls, std::make_unique<SharedWorker>(worker));
  WindowsDesktopNotice notice(calls);
  testing::FakeOutput err{true};
  testing::FakeConsoleApi term = testing::FakeConsoleApi::tty(80, 24);
  term.modes = {{StdHandle::error, 0x0003}};
  testing::FakeEnvironment env;
  {
    ConsoleCountdownStatus status(err, term, env, window, notice);
    status.prepare(Schedule{61, std::nullopt}, PowerAction::restart);
    status.begin(61s);
    // The remaining time is fed in by the loop and not read from a clock: 60.999 s, 60.499 s and
    // so on down to 0.499 s, 122 updates in all. The worker may fall behind, which the checks
    // below allow for.
    for (std::chrono::nanoseconds left = 61s - 1ms; left >= 0ms; left -= 500ms) {
      status.update(left);
    }
    status.end();
  }
  // The taskbar calls may still be queued when the countdown ends; reading the list before the
  // worker is done could miss the closing ones.
  ASSERT_TRUE(worker->wait_until_done(std::chrono::minutes(1)));
  const std::thread::id countdown = std::this_thread::get_id();

  const std::vector<ThreadedWindowsCalls::Call> taskbar = calls.taskbar();
  std::vector<std::string> made;
  for (const ThreadedWindowsCalls::Call& call : taskbar) {
    made.push_back(call.what);
    EXPECT_EQ(call.thread, taskbar.front().thread) << call.what;
  }
  // Five opening and three closing calls are the minimum, even if every value was skipped; with
  // fewer, the slices below would overlap or leave the vector.
  ASSERT_GE(made.size(), 8u) << ::testing::PrintToString(made);
  EXPECT_NE(taskbar.front().thread, countdown);
  EXPECT_EQ(std::vector<std::string>(made.begin(), made.begin() + 5),
            (std::vector<std::string>{"GetConsoleWindow()", "CoInitializeEx(0x6)",
                                      "CoCreateInstance()", "HrInit()", "SetProgressState(0x2)"}));
  EXPECT_EQ(std::vector<std::string>(made.end() - 3, made.end()),
            (std::vector<std::string>{"SetProgressState(0x0)", "Release()", "CoUninitialize()"}));
  // In between, values only: the worker skips those it fell behind on, and
  // those still waiting when the bar is taken off, and never goes back.
  int shown = 0;
  // Written as i + 3 < size because subtracting from an unsigned size could wrap round.
  for (std::size_t i = 5; i + 3 < made.size(); ++i) {
    int completed = 0;
    ASSERT_EQ(std::sscanf(made[i].c_str(), "SetProgressValue(%d,", &completed), 1) << made[i];
    // The scan stops after the number, so the whole string is rebuilt to check the total and the
    // ending as well.
    EXPECT_EQ(made[i], "SetProgressValue(" + std::to_string(completed) + ", 61)");
    // Strictly greater, starting from 0: no value may repeat or go back, and the first one shown
    // is at least 1.
    EXPECT_GT(completed, shown) << made[i];
    // At the last update 0.499 s are left, so 60 whole seconds of the 61 have passed.
    EXPECT_LE(completed, 60) << made[i];
    shown = completed;
  }
  // The title, on the countdown's own thread, and put back.
  ASSERT_FALSE(title.titles.empty());
  // The first update has 60.999 s left, which is 1:00 in whole seconds rounded down.
  EXPECT_EQ(title.titles.front(), "\"Nocto: restart in 1:00\"");
  // The window is still alive here, so it was the countdown's end that put the title back and not
  // the window's destructor.
  EXPECT_EQ(title.titles.back(), "\"Command Prompt\"");

  // The notice has its own thread, which the worker's wait above does not cover, so the send is
  // waited for separately.
  const std::vector<ThreadedWindowsCalls::Call> sends = calls.sends(std::chrono::seconds(60));
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].what, "WTSSendMessageW(1, \"Nocto: restart in 1 minute\")");
  EXPECT_NE(sends[0].thread, countdown);
  EXPECT_NE(sends[0].thread, taskbar.front().thread);
}

}  // namespace
}  // namespace nocto
