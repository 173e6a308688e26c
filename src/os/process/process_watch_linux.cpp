#include "os/process/process_watch.hpp"

#include "os/errors/errno_text.hpp"
#include "os/posix/unique_fd.hpp"
#include "os/process/held_process_handle.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nocto {

namespace {

// The kernel keeps this much of an executable's name as the process's name.
constexpr std::size_t kCommLength = 15;

class PidfdProcess final : public HeldProcess {
 public:
  PidfdProcess(std::uint64_t id, std::string name, UniqueFd fd)
      : HeldProcess(id, std::move(name)), fd_(std::move(fd)) {}
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

class EventfdWakeSignal final : public WakeSignal {
 public:
  explicit EventfdWakeSignal(UniqueFd fd) : fd_(std::move(fd)) {}
  void raise() override {
    const std::uint64_t one = 1;
    // Already readable when the count is full: raised either way.
    (void)!::write(fd_.get(), &one, sizeof one);
  }
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

int open_pidfd(std::uint64_t id) {
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0U));
}

// Whether the process the descriptor holds has ended: a pidfd turns readable
// then.
bool has_ended(int pidfd) {
  pollfd entry{pidfd, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

std::optional<std::string> read_small_file(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    return std::nullopt;
  }
  char buffer[4096];
  ssize_t n = 0;
  do {
    n = ::read(fd.get(), buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    return std::nullopt;
  }
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string proc_path(std::uint64_t id, std::string_view file) {
  return "/proc/" + std::to_string(id) + "/" + std::string(file);
}

// The process's name as the kernel keeps it (at most 15 bytes).
std::optional<std::string> read_comm(std::uint64_t id) {
  std::optional<std::string> comm = read_small_file(proc_path(id, "comm"));
  if (comm && !comm->empty() && comm->back() == '\n') {
    comm->pop_back();
  }
  return comm;
}

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether the process's name is name. The kernel keeps only the first 15
// bytes of a longer name, which pgrep -x then never finds; a longer name is
// matched against the executable's file name, or against the program name
// it was started with when the executable cannot be read.
bool name_matches(std::uint64_t id, const std::string& comm, std::string_view name) {
  if (name.size() <= kCommLength) {
    return comm == name;
  }
  if (comm != name.substr(0, kCommLength)) {
    return false;
  }
  char target[4096];
  const std::string exe = proc_path(id, "exe");
  const ssize_t n = ::readlink(exe.c_str(), target, sizeof target);
  if (n > 0 && last_component(std::string_view(target, static_cast<std::size_t>(n))) == name) {
    return true;
  }
  const std::optional<std::string> cmdline = read_small_file(proc_path(id, "cmdline"));
  if (!cmdline) {
    return false;
  }
  const std::string_view first(cmdline->c_str());
  return last_component(first) == name;
}

ProcessHoldError failed(std::string reason) {
  return {ProcessHoldError::Kind::failed, std::move(reason)};
}

ProcessHoldError open_failure(int error) {
  if (error == ENOSYS) {
    return failed(
        "this kernel cannot hold a process by handle (pidfd_open needs Linux 5.3 or later): " +
        errno_text_and_number(error));
  }
  return failed(errno_text_and_number(error));
}

class LinuxProcessWatch final : public ProcessWatch {
 public:
  std::uint64_t own_id() const override { return static_cast<std::uint64_t>(::getpid()); }

  Result<std::unique_ptr<HeldProcess>, ProcessHoldError> hold_id(std::uint64_t id) override {
    if (id == 0 || id > 0x7FFFFFFF) {
      return make_err(ProcessHoldError{});
    }
    UniqueFd fd(open_pidfd(id));
    if (!fd) {
      const int error = errno;
      // ESRCH: no such process; EINVAL: an id that is a thread's, not a
      // process's.
      if (error == ESRCH || error == EINVAL) {
        return make_err(ProcessHoldError{});
      }
      return make_err(open_failure(error));
    }
    // Read once the process is held; if it has ended meanwhile, the id may
    // already name another process, whose name this would be.
    std::string name = read_comm(id).value_or(std::string());
    if (has_ended(fd.get())) {
      return make_err(ProcessHoldError{});
    }
    return std::unique_ptr<HeldProcess>(
        std::make_unique<PidfdProcess>(id, std::move(name), std::move(fd)));
  }

  Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> hold_named(
      std::string_view name) override {
    std::vector<std::unique_ptr<HeldProcess>> held;
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc) {
      return make_err(failed("/proc: " + errno_text_and_number(errno)));
    }
    const std::uint64_t self = own_id();
    while (const dirent* entry = ::readdir(proc.get())) {
      std::uint64_t id = 0;
      bool numeric = entry->d_name[0] != '\0';
      for (const char* c = entry->d_name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || id > 0xFFFFFFFF) {
          numeric = false;
          break;
        }
        id = id * 10 + static_cast<std::uint64_t>(*c - '0');
      }
      if (!numeric || id == self) {
        continue;
      }
      const std::optional<std::string> comm = read_comm(id);
      if (!comm || !name_matches(id, *comm, name)) {
        continue;
      }
      UniqueFd fd(open_pidfd(id));
      if (!fd) {
        const int error = errno;
        if (error == ESRCH) {
          continue;  // ended since it was listed
        }
        return make_err(open_failure(error));
      }
      // Checked again through the handle: the id may have gone to another
      // process between the listing and the open.
      const std::optional<std::string> again = read_comm(id);
      if (!again || !name_matches(id, *again, name) || has_ended(fd.get())) {
        continue;
      }
      // The whole name, which the kernel may have cut short.
      held.push_back(std::make_unique<PidfdProcess>(id, std::string(name), std::move(fd)));
    }
    return held;
  }

  std::size_t wait_capacity() const override { return 1 << 16; }

  Result<std::unique_ptr<WakeSignal>, std::string> make_wake_signal() override {
    UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd) {
      return make_err(errno_text_and_number(errno));
    }
    return std::unique_ptr<WakeSignal>(std::make_unique<EventfdWakeSignal>(std::move(fd)));
  }

  Result<ProcessWaitEnd, std::string> wait(
      std::span<HeldProcess* const> processes, WakeSignal* wake,
      std::optional<std::chrono::nanoseconds> timeout) override {
    std::vector<pollfd> entries;
    entries.reserve(processes.size() + 1);
    for (HeldProcess* process : processes) {
      entries.push_back({static_cast<PidfdProcess*>(process)->fd(), POLLIN, 0});
    }
    if (wake != nullptr) {
      entries.push_back({static_cast<EventfdWakeSignal*>(wake)->fd(), POLLIN, 0});
    }
    timespec limit{};
    if (timeout) {
      const std::int64_t ns = std::max<std::int64_t>(timeout->count(), 0);
      limit.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    const int ready = ::ppoll(entries.data(), entries.size(), timeout ? &limit : nullptr, nullptr);
    ProcessWaitEnd end;
    if (ready < 0) {
      if (errno == EINTR) {
        return end;
      }
      return make_err(errno_text_and_number(errno));
    }
    for (std::size_t i = 0; i < processes.size(); ++i) {
      if (entries[i].revents != 0) {
        end.ended.push_back(i);
      }
    }
    return end;
  }
};

}  // namespace

ProcessWatch& system_process_watch() {
  static LinuxProcessWatch watch;
  return watch;
}

std::intptr_t held_process_waitable(const HeldProcess& process) {
  return static_cast<const PidfdProcess&>(process).fd();
}

}  // namespace nocto
