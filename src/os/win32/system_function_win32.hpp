#pragma once

// A function of a Windows system library, loaded when it is first needed
// (Windows builds only).
//
// Libraries that only some runs use (user32 and powrprof for the actions,
// ole32 for the taskbar, wtsapi32 for the notice) are loaded then, not at
// start: most runs (help, errors, a cancelled countdown) never need them, and
// loading user32 alone adds about 45 ms, two thirds again, to every start
// under Wine. Only the system directory is searched, so that a DLL of the same
// name beside nocto.exe or in the current folder is never loaded.

#include <windows.h>

namespace nocto {

// Null when the library or the function cannot be had, with GetLastError
// telling why. The library stays loaded for the rest of the process.
template <class Function>
Function system_function(const wchar_t* library, const char* name) {
  HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace nocto
