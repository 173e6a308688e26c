#pragma once
// The system's handle a held process is waited on by, for a wait that watches it beside other
// things: its pidfd on Linux, its process HANDLE on Windows. Only for processes held by
// system_process_watch().
#include "os/process/process_watch.hpp"

#include <cstdint>
namespace nocto {
std::intptr_t held_process_waitable(const HeldProcess& process);
}
