#include "os/process/arguments.hpp"

#include "base/grow_buffer.hpp"
#include "os/process/windows_command_line.hpp"

#include <windows.h>

#include <optional>
#include <string>

namespace nocto {

namespace {

// The path of nocto.exe itself, for a process started with an empty command
// line; empty when it cannot be read.
std::u16string module_path() {
  // A full buffer means the path was cut off: it is read again with more
  // room, up to the longest path Windows has.
  const std::optional<std::wstring> path =
      fill_growing_buffer<wchar_t>(MAX_PATH, 32768, [](wchar_t* data, std::size_t capacity) {
        return GetModuleFileNameW(nullptr, data, static_cast<DWORD>(capacity));
      });
  if (!path) {
    return {};
  }
  return std::u16string(reinterpret_cast<const char16_t*>(path->data()), path->size());
}

}  // namespace

// The C runtime's argv is in the ANSI code page, which cannot hold every
// argument: the words come from the UTF-16 command line instead.
std::vector<std::string> process_arguments(int, char**) {
  const wchar_t* command_line = GetCommandLineW();
  const std::u16string_view line =
      command_line != nullptr ? std::u16string_view(reinterpret_cast<const char16_t*>(command_line),
                                                    wcslen(command_line))
                              : std::u16string_view();
  return argument_words(line, module_path);
}

}  // namespace nocto
