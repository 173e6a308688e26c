/*
 * Ignores SIGPIPE, so that such a write returns EPIPE instead.
 */
#include "os/process/process.hpp"

#include <csignal>

namespace nocto {

void prepare_process() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace nocto
