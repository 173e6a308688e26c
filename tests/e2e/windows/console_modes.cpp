// Runs a program in this console and shows the console modes of the standard
// handles before and after it, so that the end-to-end tests can check that a
// program leaves the console as it found it.
//
//   nocto_console_modes.exe PROGRAM [ARGS...]
//
// Writes "modes before: in=HEX out=HEX err=HEX" ("none" for a handle that is
// not a console), then, once the program has ended, "modes after: ..." and
// "status N" on standard output, and exits with 0, or with 255 when the
// program cannot be started. A Ctrl+C or Ctrl+Break meant for the program
// leaves this helper running.

#include <windows.h>

#include <cstdio>
#include <string>

#include "run_child.hpp"

namespace {

BOOL WINAPI keep_running(DWORD) {
  return TRUE;
}

void print_mode(const char* name, DWORD which) {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(which), &mode)) {
    std::printf(" %s=%lx", name, static_cast<unsigned long>(mode));
  } else {
    std::printf(" %s=none", name);
  }
}

void print_modes(const char* when) {
  std::printf("modes %s:", when);
  print_mode("in", STD_INPUT_HANDLE);
  print_mode("out", STD_OUTPUT_HANDLE);
  print_mode("err", STD_ERROR_HANDLE);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: nocto_console_modes PROGRAM [ARGS...]\n", stderr);
    return 255;
  }
  // The arguments are simple words: joined with spaces, without quoting.
  std::wstring command_line;
  for (int i = 1; i < argc; ++i) {
    if (!command_line.empty()) {
      command_line += L' ';
    }
    command_line += argv[i];
  }
  SetConsoleCtrlHandler(keep_running, TRUE);

  print_modes("before");
  const std::optional<DWORD> status =
      run_child(argv[1], command_line, STARTUPINFOW{}, "nocto_console_modes");
  if (!status) {
    return 255;
  }
  print_modes("after");
  std::printf("status %lu\n", static_cast<unsigned long>(*status));
  std::fflush(stdout);
  return 0;
}
