#include "os/process/process_watch.hpp"

#include "os/process/held_process_handle.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace nocto {
namespace {

using namespace std::chrono_literals;

// A child that sleeps until the test ends it.
class Child {
 public:
  explicit Child(const std::string& program) {
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("1000"), nullptr};
    // A program copied just now cannot be run while a child that another
    // thread forked meanwhile still holds the copy's descriptor (ETXTBSY);
    // that child lets go of it at its own exec.
    for (int tries = 0; tries < 100; ++tries) {
      error_ = posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ);
      if (error_ != ETXTBSY) {
        break;
      }
      ::usleep(10'000);
    }
    if (error_ != 0) {
      pid_ = -1;
    }
    EXPECT_EQ(error_, 0) << "could not start " << program << ": " << std::strerror(error_);
    wait_for_exec(program);
  }
  ~Child() { end(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  std::uint64_t id() const { return static_cast<std::uint64_t>(pid_); }
  // Ends and reaps it: its id is free from then on.
  void end() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  // posix_spawn returns once the child has let go of this process's memory,
  // which the kernel does before it gives the child its new name: until then
  // the child still reads as this test. Wait (for a bounded while) until it
  // runs the program.
  void wait_for_exec(const std::string& program) const {
    if (pid_ <= 0) {
      return;
    }
    const std::string expected =
        std::filesystem::path(program).filename().string().substr(0, kCommBytes);
    const std::string comm = "/proc/" + std::to_string(pid_) + "/comm";
    for (int tries = 0; tries < 5000; ++tries) {
      std::ifstream in(comm);
      std::string name;
      if (std::getline(in, name) && name == expected) {
        return;
      }
      ::usleep(1'000);
    }
    ADD_FAILURE() << program << " did not start running in 5 s";
  }

  // What the kernel keeps of a name.
  static constexpr std::size_t kCommBytes = 15;
  pid_t pid_ = -1;
  int error_ = 0;
};

std::string sleep_program() {
  for (const char* path : {"/usr/bin/sleep", "/bin/sleep"}) {
    if (::access(path, X_OK) == 0) {
      return path;
    }
  }
  return "sleep";
}

std::vector<HeldProcess*> pointers(const std::vector<std::unique_ptr<HeldProcess>>& held) {
  std::vector<HeldProcess*> out;
  for (const auto& p : held) {
    out.push_back(p.get());
  }
  return out;
}

TEST(LinuxProcessWatch, HoldsAChildUntilItEndsEvenOnceReaped) {
  ProcessWatch& watch = system_process_watch();
  Child child(sleep_program());
  Result<std::unique_ptr<HeldProcess>, ProcessHoldError> held = watch.hold_id(child.id());
  ASSERT_TRUE(held.ok()) << held.error().reason;
  EXPECT_EQ(held.value()->id(), child.id());
  EXPECT_EQ(held.value()->name(), "sleep");
  std::vector<std::unique_ptr<HeldProcess>> list;
  list.push_back(std::move(held).value());

  Result<ProcessWaitEnd, std::string> running = watch.wait(pointers(list), nullptr, 10ms);
  ASSERT_TRUE(running.ok());
  EXPECT_TRUE(running.value().ended.empty());

  child.end();
  Result<ProcessWaitEnd, std::string> ended = watch.wait(pointers(list), nullptr, std::nullopt);
  ASSERT_TRUE(ended.ok());
  EXPECT_EQ(ended.value().ended, (std::vector<std::size_t>{0}));
}

TEST(LinuxProcessWatch, NothingUnderAnIdOrANameIsNotFound) {
  ProcessWatch& watch = system_process_watch();
  Child child(sleep_program());
  const std::uint64_t id = child.id();
  child.end();
  Result<std::unique_ptr<HeldProcess>, ProcessHoldError> held = watch.hold_id(id);
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error().kind, ProcessHoldError::Kind::not_found);
  Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> named =
      watch.hold_named("nocto-no-such-program");
  ASSERT_TRUE(named.ok());
  EXPECT_TRUE(named.value().empty());
}

// The kernel keeps 15 bytes of a name: a longer one is found by the
// executable's own name, and a different name with the same 15 bytes is not.
TEST(LinuxProcessWatch, ANameLongerThanTheKernelKeepsIsFoundWhole) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("nocto-watch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string name = "nocto-a-long-process-name";
  const std::filesystem::path program = folder / name;
  std::filesystem::copy_file(sleep_program(), program,
                             std::filesystem::copy_options::overwrite_existing);
  {
    Child child(program.string());
    ProcessWatch& watch = system_process_watch();
    Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> whole =
        watch.hold_named(name);
    ASSERT_TRUE(whole.ok());
    ASSERT_EQ(whole.value().size(), 1u);
    EXPECT_EQ(whole.value()[0]->id(), child.id());
    EXPECT_EQ(whole.value()[0]->name(), name);
    Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> other =
        watch.hold_named("nocto-a-long-pXXX");
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(other.value().empty());
  }
  std::filesystem::remove_all(folder);
}

TEST(LinuxProcessWatch, TheWakeSignalEndsAWaitWithNoTimeLimit) {
  ProcessWatch& watch = system_process_watch();
  Child child(sleep_program());
  Result<std::unique_ptr<HeldProcess>, ProcessHoldError> held = watch.hold_id(child.id());
  ASSERT_TRUE(held.ok());
  std::vector<std::unique_ptr<HeldProcess>> list;
  list.push_back(std::move(held).value());
  Result<std::unique_ptr<WakeSignal>, std::string> wake = watch.make_wake_signal();
  ASSERT_TRUE(wake.ok());
  wake.value()->raise();
  Result<ProcessWaitEnd, std::string> woken =
      watch.wait(pointers(list), wake.value().get(), std::nullopt);
  ASSERT_TRUE(woken.ok());
  EXPECT_TRUE(woken.value().ended.empty());
}

// What another wait polls beside its own descriptors: the held child's
// pidfd, which turns readable when the child ends and not before.
TEST(LinuxProcessWatch, TheWaitableOfAHeldProcessIsItsPidfd) {
  ProcessWatch& watch = system_process_watch();
  Child child(sleep_program());
  Result<std::unique_ptr<HeldProcess>, ProcessHoldError> held = watch.hold_id(child.id());
  ASSERT_TRUE(held.ok()) << held.error().reason;
  const auto fd = static_cast<int>(held_process_waitable(*held.value()));
  ASSERT_GE(fd, 0);
  pollfd entry{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&entry, 1, 0), 0);
  child.end();
  entry.revents = 0;
  EXPECT_EQ(::poll(&entry, 1, 0), 1);
  EXPECT_NE(entry.revents & POLLIN, 0);
}

}  // namespace
}  // namespace nocto
