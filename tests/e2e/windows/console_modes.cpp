// Runs a program in this console and shows the console modes of the standard
// handles and the console's title before and after it, so that the
// end-to-end tests can check that a program leaves the console as it found
// it.
//
//   nocto_console_modes.exe PROGRAM [ARGS...]
//
// Sets the console's title to "nocto test console", writes "modes before:
// in=HEX out=HEX err=HEX" ("none" for a handle that is not a console) and
// "title before: TITLE", then, once the program has ended, "title during:
// TITLE" for each other title the console had while it ran (read ten times a
// second, each once), "modes after: ...", "title after: TITLE" and "status
// N" on standard output, and exits with 0, or with 255 when the program
// cannot be started. A Ctrl+C or Ctrl+Break meant for the
// program leaves this helper running.

#include "run_child.hpp"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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

// The console's title, in ASCII ('?' for anything else).
std::string console_title() {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = GetConsoleTitleW(buffer.data(), static_cast<DWORD>(buffer.size()));
  std::string title;
  for (DWORD i = 0; i < length && i < buffer.size(); ++i) {
    title += buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '?';
  }
  return title;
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

  SetConsoleTitleW(L"nocto test console");
  print_modes("before");
  const std::string before = console_title();
  std::printf("title before: %s\n", before.c_str());
  std::fflush(stdout);

  std::atomic<bool> running{true};
  std::vector<std::string> seen;
  std::thread watcher([&] {
    while (running.load()) {
      const std::string title = console_title();
      if (title != before && (seen.empty() || seen.back() != title)) {
        seen.push_back(title);
      }
      Sleep(100);
    }
  });
  const std::optional<DWORD> status =
      run_child(argv[1], command_line, STARTUPINFOW{}, "nocto_console_modes");
  running = false;
  watcher.join();
  if (!status) {
    return 255;
  }
  for (const std::string& title : seen) {
    std::printf("title during: %s\n", title.c_str());
  }
  print_modes("after");
  std::printf("title after: %s\n", console_title().c_str());
  std::printf("status %lu\n", static_cast<unsigned long>(*status));
  std::fflush(stdout);
  return 0;
}
