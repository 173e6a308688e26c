#pragma once

// Process-wide set-up done once at start.

namespace nocto {

// Sets up the process before anything is written: on POSIX a write to a
// closed pipe must fail with an error rather than end the process; on Windows
// a drive without a medium must not bring up a system dialog box.
void prepare_process();

}  // namespace nocto
