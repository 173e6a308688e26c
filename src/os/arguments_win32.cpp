#include <windows.h>

#include <string>

#include "os/arguments.hpp"
#include "os/windows_command_line.hpp"

namespace nocto {

namespace {

std::u16string as_u16(const wchar_t* text, std::size_t size) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), size);
}

// The path of nocto.exe itself, for a process started with an empty command
// line; empty when it cannot be read.
std::u16string module_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) {
      return {};
    }
    // A full buffer means the path was cut off: try again with more room.
    if (size < path.size()) {
      return as_u16(path.data(), size);
    }
    if (path.size() >= 32768) {
      return as_u16(path.data(), size);
    }
    path.resize(path.size() * 2);
  }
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
