// Keeps Wine's desktop up for a whole test run.
//
//   nocto_desktop_keeper.exe
//
// Under Wine the desktop is a process of its own, and it ends a few seconds
// after the last program of the prefix. The next console that is asked for
// its window (nocto asks, to show its progress on the taskbar button) starts
// it again, and answers no other console call until it is up: seconds, in
// which a countdown cannot draw. This helper makes sure the desktop is
// there, writes "ready" on standard output and then waits until it is
// killed with the prefix's server.

#include <windows.h>

#include <cstdio>

int wmain() {
  if (GetDesktopWindow() == nullptr) {
    std::fputs("no desktop\n", stderr);
    return 1;
  }
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
