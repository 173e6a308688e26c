#pragma once

// Starts a test helper's child program and waits for it: the one
// CreateProcessW-and-wait shared by the Windows end-to-end helpers.

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

// Runs program with command_line (which CreateProcessW may modify) and the
// given start-up information, inheriting handles, and returns its exit
// status; nothing, after a message naming tool, when it cannot be started.
inline std::optional<DWORD> run_child(const wchar_t* program, std::wstring& command_line,
                                      STARTUPINFOW startup, const char* tool) {
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "%s: cannot start the program (error %lu)\n", tool, GetLastError());
    return std::nullopt;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 255;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}
