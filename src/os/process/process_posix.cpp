#include <csignal>

#include "os/process.hpp"

namespace nocto {

void prepare_process() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace nocto
