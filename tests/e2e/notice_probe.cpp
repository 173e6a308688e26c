// Shows one desktop notice through the program's own seam and ends with
// status 0 when it was shown, 1 when not: for the tests that check what
// reaches the notification daemon, and that nothing is printed either way.
//   nocto_notice_probe TITLE BODY SECONDS

#include "os/session/desktop_notice.hpp"

#include <chrono>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    return 2;
  }
  const bool shown = nocto::system_desktop_notice().show(
      argv[1], argv[2], std::chrono::seconds(std::strtol(argv[3], nullptr, 10)));
  return shown ? 0 : 1;
}
