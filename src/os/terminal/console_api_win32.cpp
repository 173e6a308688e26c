/*
 * Carries out the console calls on Windows and turns their results into the portable types of the
 * interface. The mode and name calls accept a StdHandle, which standard_handle resolves to a
 * Windows handle; the screen, cursor and fill calls go straight to standard error. A handle is
 * checked before it is used, and a failure comes back as nothing or false without the system's
 * error code. The one handle opened here, the console's own input, is shared state that is created
 * on first demand.
 */
#include "os/terminal/console_api.hpp"

#include "base/unique_resource.hpp"
#include "base/utf16.hpp"
#include "os/win32/handles.hpp"

#include <windows.h>

#include <mutex>
#include <vector>

namespace nocto {

namespace {

// A handle that CreateFileW opened, closed with CloseHandle.
struct FileHandlePolicy {
  using Value = HANDLE;
  // CreateFileW reports failure with INVALID_HANDLE_VALUE rather than null, so that value has to
  // stand for "no handle".
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value handle) { (void)CloseHandle(handle); }
};
using UniqueFileHandle = UniqueResource<FileHandlePolicy>;

COORD to_coord(ConsoleCoord position) {
  COORD coord;
  coord.X = position.x;
  coord.Y = position.y;
  return coord;
}

// The console calls, each made once on the handle named, as the countdown
// line asks for them.
class Win32ConsoleApi final : public ConsoleApi {
 public:
  // Standard handles are looked up again on each call, so a handle replaced while the process runs
  // is followed; they are borrowed and must not be closed here.
  HANDLE standard_handle(StdHandle handle) {
    switch (handle) {
      case StdHandle::input:
        return GetStdHandle(STD_INPUT_HANDLE);
      case StdHandle::output:
        return GetStdHandle(STD_OUTPUT_HANDLE);
      case StdHandle::error:
        return GetStdHandle(STD_ERROR_HANDLE);
      case StdHandle::console_input:
        break;
    }
    return console_input();
  }

  std::optional<std::uint32_t> console_mode(StdHandle which) override {
    const HANDLE handle = standard_handle(which);
    DWORD mode = 0;
    // GetConsoleMode fails on a file or pipe, and callers rely on that to tell a redirected handle
    // from a console.
    if (!win32::is_valid_handle(handle) || !GetConsoleMode(handle, &mode)) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(mode);
  }

  bool set_console_mode(StdHandle which, std::uint32_t mode) override {
    const HANDLE handle = standard_handle(which);
    return win32::is_valid_handle(handle) && SetConsoleMode(handle, mode);
  }

  std::optional<std::string> file_name(StdHandle which) override {
    const HANDLE handle = standard_handle(which);
    if (!win32::is_valid_handle(handle)) {
      return std::nullopt;
    }
    // FILE_NAME_INFO: the name's length in bytes, then the name (not
    // NUL-terminated).
    std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(WCHAR));
    // The buffer has room for MAX_PATH (260) UTF-16 units, 520 bytes, beyond the structure itself;
    // a longer name makes the call fail and gives nothing, not a shortened name.
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
      return std::nullopt;
    }
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    // The length is in bytes while the view counts 2-byte units: 80 bytes make 40 units, and
    // without the division the view would run past the name.
    return utf16_to_utf8_replacing_surrogates(std::u16string_view(
        reinterpret_cast<const char16_t*>(info->FileName), info->FileNameLength / sizeof(WCHAR)));
  }

  [[gnu::hot]] std::optional<ConsoleScreenInfo> screen_info() override {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!win32::is_valid_handle(handle) || !GetConsoleScreenBufferInfo(handle, &info)) {
      return std::nullopt;
    }
    ConsoleScreenInfo screen;
    // Window edges and cursor are both counted from the top left of the whole screen buffer, so
    // window_top is above 0 once the window has scrolled down.
    screen.window_left = info.srWindow.Left;
    screen.window_top = info.srWindow.Top;
    screen.window_right = info.srWindow.Right;
    screen.window_bottom = info.srWindow.Bottom;
    screen.cursor = ConsoleCoord{info.dwCursorPosition.X, info.dwCursorPosition.Y};
    screen.attributes = info.wAttributes;
    return screen;
  }

  [[gnu::hot]] bool set_cursor_position(ConsoleCoord position) override {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    return win32::is_valid_handle(handle) && SetConsoleCursorPosition(handle, to_coord(position));
  }

  [[gnu::hot]] bool fill_characters(char c, std::uint32_t count, ConsoleCoord start) override {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    // The call requires somewhere to put the written count, but true means only that it succeeded:
    // a fill that reaches the end of the buffer stops there.
    return win32::is_valid_handle(handle) &&
           FillConsoleOutputCharacterA(handle, c, static_cast<DWORD>(count), to_coord(start),
                                       &written);
  }

  [[gnu::hot]] bool fill_attributes(std::uint16_t attributes, std::uint32_t count,
                                    ConsoleCoord start) override {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    return win32::is_valid_handle(handle) &&
           FillConsoleOutputAttribute(handle, attributes, static_cast<DWORD>(count),
                                      to_coord(start), &written);
  }

  bool same_screen(StdHandle a, StdHandle b) override { return same_console_screen(*this, a, b); }

 private:
  // The console's input, opened the first time it is asked for (only when
  // standard input is redirected) and kept open until the process ends, so
  // that the mode changed through it can be put back through it.
  HANDLE console_input() {
    // A failed open also uses up the once flag, so it is not tried again later. Read access is
    // needed to query the mode and write access to set it.
    std::call_once(console_input_opened_, [this] {
      console_input_.reset(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
    });
    return console_input_.get();
  }

  std::once_flag console_input_opened_;
  UniqueFileHandle console_input_;
};

}  // namespace

ConsoleApi& system_console_api() {
  static Win32ConsoleApi terminal;
  return terminal;
}

}  // namespace nocto
