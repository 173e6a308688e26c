#include "os/terminal/output.hpp"

#include "os/terminal/line_buffer.hpp"

#include <cerrno>
#include <mutex>
#include <string>
#include <unistd.h>

namespace nocto {

namespace {

// A standard stream on a file descriptor. Writes are serialised, because the
// Ctrl+C watcher writes to standard output from its own thread.
class FdStream final : public OutputStream {
 public:
  FdStream(int fd, bool line_buffered)
      : fd_(fd), line_buffered_(line_buffered), terminal_(::isatty(fd) == 1) {}

  [[gnu::hot]] bool write(std::string_view text) override {
    std::lock_guard lock(mutex_);
    if (!line_buffered_) {
      return write_all(text);
    }
    return write_all(buffer_.add(text));
  }

  bool flush() override {
    std::lock_guard lock(mutex_);
    // Only a line-buffered stream holds anything back.
    if (line_buffered_) {
      (void)write_all(buffer_.take());
    }
    return !failed_;
  }

  bool is_terminal() const override { return terminal_; }

 private:
  [[gnu::hot]] bool write_all(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(fd_, text.data(), text.size());
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        failed_ = true;
        return false;
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  int fd_;
  bool line_buffered_;
  bool terminal_;
  // A write has failed; kept under the mutex.
  bool failed_ = false;
  std::mutex mutex_;
  LineBuffer buffer_;
};

}  // namespace

// The streams are never destroyed: the Ctrl+C watcher thread runs until the
// process ends and may still write while static objects are torn down after
// main has returned.
OutputStream& standard_output() {
  static FdStream& stream = *new FdStream(STDOUT_FILENO, true);
  return stream;
}

OutputStream& standard_error() {
  static FdStream& stream = *new FdStream(STDERR_FILENO, false);
  return stream;
}

}  // namespace nocto
