# Cross-build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# flavour, which std::thread needs). Tests run under Wine through the
# cross-compiling emulator below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NOCTO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NOCTO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NOCTO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NOCTO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NOCTO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: the C++ runtime, libgcc and winpthread are
# linked in, so nocto.exe needs nothing besides the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest runs every cross-built executable through this wrapper, which starts
# it under Wine in the test run's own throwaway prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
