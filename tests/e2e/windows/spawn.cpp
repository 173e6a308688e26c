// Starts a program with a command line given exactly, code unit by code unit,
// so that the end-to-end tests can hand nocto.exe command lines that no Unix
// argument list can express through Wine: an empty one, or one with an
// unpaired surrogate.
//
//   nocto_spawn.exe PROGRAM COMMAND-LINE
//
// COMMAND-LINE is ASCII, with \uXXXX for any UTF-16 code unit and \\ for a
// backslash. The program inherits the standard handles; nocto_spawn exits
// with its exit status, or 255 when it cannot be started.

#include "run_child.hpp"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

bool decode(const wchar_t* text, std::wstring& out) {
  for (const wchar_t* p = text; *p != L'\0'; ++p) {
    if (*p != L'\\') {
      out += *p;
      continue;
    }
    if (p[1] == L'\\') {
      out += L'\\';
      ++p;
      continue;
    }
    if (p[1] != L'u') {
      return false;
    }
    unsigned value = 0;
    for (int i = 2; i < 6; ++i) {
      const wchar_t c = p[i];
      value *= 16;
      if (c >= L'0' && c <= L'9') {
        value += static_cast<unsigned>(c - L'0');
      } else if (c >= L'a' && c <= L'f') {
        value += static_cast<unsigned>(c - L'a' + 10);
      } else if (c >= L'A' && c <= L'F') {
        value += static_cast<unsigned>(c - L'A' + 10);
      } else {
        return false;
      }
    }
    out += static_cast<wchar_t>(value);
    p += 5;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring command_line;
  if (argc != 3 || !decode(argv[2], command_line)) {
    std::fputs("usage: nocto_spawn PROGRAM COMMAND-LINE\n", stderr);
    return 255;
  }
  STARTUPINFOW startup{};
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  const std::optional<DWORD> status = run_child(argv[1], command_line, startup, "nocto_spawn");
  return status ? static_cast<int>(*status) : 255;
}
