#include "os/process/process.hpp"

#include <windows.h>

namespace nocto {

void prepare_process() {
  // A drive without a medium (a card reader, say) must make the flush's open
  // fail quietly, not stop the run with a "no disk" dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace nocto
