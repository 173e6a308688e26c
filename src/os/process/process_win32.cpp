#include <windows.h>

#include "os/process.hpp"

namespace nocto {

void prepare_process() {
  // A drive without a medium (a card reader, say) must make the flush's open
  // fail quietly, not stop the run with a "no disk" dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace nocto
