#include "os/terminal/output.hpp"

#include "base/utf16.hpp"
#include "os/terminal/console_api.hpp"
#include "os/terminal/console_modes.hpp"
#include "os/terminal/line_buffer.hpp"
#include "os/terminal/windows_console.hpp"
#include "os/win32/handles.hpp"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace nocto {

namespace {

// One of the standard streams. On a console whose output code page is not
// UTF-8 the text is converted and written with WriteConsoleW, so that it
// shows as Unicode whatever the code page; anywhere else (a file, a pipe, a
// UTF-8 console) the UTF-8 bytes go out unchanged. Writes are serialised,
// because the Ctrl+C watcher writes to standard output from its own thread.
class Win32Stream final : public OutputStream {
 public:
  Win32Stream(DWORD which, StdHandle handle, bool line_buffered)
      : handle_(GetStdHandle(which)), which_(handle), line_buffered_(line_buffered) {
    const TerminalFlags flags = stream_terminal_flags(system_console_api(), handle);
    console_ = flags.console;
    terminal_ = flags.terminal;
  }

  [[gnu::hot]] bool write(std::string_view text) override {
    std::lock_guard lock(mutex_);
    return write_locked(text);
  }

  bool write_styled(const StyledText& text) override {
    std::lock_guard lock(mutex_);
    if (!console_ || escape_sequences_on()) {
      return write_locked(ansi_text(text));
    }
    // A console without escape sequences: each styled run is written with
    // its own attributes, which are set back after it. What is buffered goes
    // out first, so that it does not take the run's attributes.
    bool ok = write_out(buffer_.take());
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const bool have_attributes = GetConsoleScreenBufferInfo(handle_, &info);
    for (const StyledSpan& span : text) {
      if (span.style.plain() || !have_attributes) {
        ok = write_locked(span.text) && ok;
        continue;
      }
      ok = write_out(buffer_.take()) && ok;
      SetConsoleTextAttribute(handle_, console_attributes(span.style, info.wAttributes));
      ok = write_out(span.text) && ok;
      SetConsoleTextAttribute(handle_, info.wAttributes);
    }
    return ok;
  }

  bool flush() override {
    std::lock_guard lock(mutex_);
    (void)write_out(buffer_.take());
    return !failed_;
  }

  bool is_terminal() const override { return terminal_; }

 private:
  // Switches escape-sequence processing on for this console, once; whether
  // it is on. The change goes through the process's console, which puts the
  // mode back before the process ends.
  bool escape_sequences_on() {
    if (!vt_checked_) {
      vt_checked_ = true;
      RestoringConsoleApi& console = process_console_api();
      const std::optional<std::uint32_t> mode = console.console_mode(which_);
      vt_on_ = mode && ((*mode & kEnableVirtualTerminalProcessing) != 0 ||
                        console.set_console_mode(which_, *mode | kEnableVirtualTerminalProcessing));
    }
    return vt_on_;
  }

  // Standard output keeps the text after its last line feed for the next
  // write; standard error passes everything on at once.
  [[gnu::hot]] bool write_locked(std::string_view text) {
    if (!line_buffered_) {
      return write_out(text);
    }
    return write_out(buffer_.add(text));
  }

  [[gnu::hot]] bool write_out(std::string_view text) {
    if (text.empty()) {
      return true;
    }
    bool written = false;
    if (!win32::is_valid_handle(handle_)) {
      written = false;
    } else if (console_ && GetConsoleOutputCP() != CP_UTF8) {
      written = write_console(utf8_to_utf16(text));
    } else {
      written = write_file(text);
    }
    failed_ = failed_ || !written;
    return written;
  }

  [[gnu::hot]] bool write_file(std::string_view text) {
    while (!text.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle_, text.data(), chunk, &written, nullptr) || written == 0) {
        return false;
      }
      text.remove_prefix(written);
    }
    return true;
  }

  [[gnu::hot]] bool write_console(std::u16string_view text) {
    // Older consoles refuse very large writes; pieces of 8K units are safe.
    // A piece never ends between the two halves of a surrogate pair.
    constexpr std::size_t kPiece = 8192;
    while (!text.empty()) {
      std::size_t size = std::min(text.size(), kPiece);
      if (size < text.size() && text[size - 1] >= 0xD800 && text[size - 1] <= 0xDBFF) {
        --size;
      }
      DWORD written = 0;
      if (!WriteConsoleW(handle_, reinterpret_cast<const wchar_t*>(text.data()),
                         static_cast<DWORD>(size), &written, nullptr) ||
          written == 0) {
        return false;
      }
      text.remove_prefix(std::min<std::size_t>(written, text.size()));
    }
    return true;
  }

  HANDLE handle_;
  StdHandle which_;
  bool line_buffered_;
  bool console_ = false;
  bool terminal_ = false;
  bool vt_checked_ = false;
  bool vt_on_ = false;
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
  static Win32Stream& stream = *new Win32Stream(STD_OUTPUT_HANDLE, StdHandle::output, true);
  return stream;
}

OutputStream& standard_error() {
  static Win32Stream& stream = *new Win32Stream(STD_ERROR_HANDLE, StdHandle::error, false);
  return stream;
}

}  // namespace nocto
