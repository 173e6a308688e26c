#include "os/dbus/bus_error.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

TEST(BusErrorText, ErrorWithoutMessageShowsItsName) {
  EXPECT_EQ(bus_error_text({"org.freedesktop.login1.NoSessionForPID", ""}),
            "org.freedesktop.login1.NoSessionForPID");
}

// The bus's texts come from outside the program: on one line, without
// controls. A local failure has no name, and shows its message alone.
TEST(BusErrorText, BusTextsAreShownOnOneLineWithoutControls) {
  EXPECT_EQ(bus_error_text({"a.B\n", "Denied\x1b[2J\r\nagain"}),
            "Denied\\033[2J\\015\\012again (a.B\\012)");
  EXPECT_EQ(bus_error_text({"", "The system bus closed the connection"}),
            "The system bus closed the connection");
}

}  // namespace
}  // namespace nocto
