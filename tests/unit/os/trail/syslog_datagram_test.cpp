#include "os/trail/syslog_datagram.hpp"

#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

struct DatagramCase {
  std::string name;
  TrailLevel level;
  SyslogTime time;
  std::string line;
  std::string expected;
};

class SyslogDatagram : public ::testing::TestWithParam<DatagramCase> {};

TEST_P(SyslogDatagram, IsWhatSyslogSends) {
  EXPECT_EQ(syslog_datagram(GetParam().level, GetParam().time, 4242, GetParam().line),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyslogDatagram,
    ::testing::Values(
        // The user facility (8) with the severity: notice 5, warning 4, error 3.
        DatagramCase{"Notice",
                     TrailLevel::notice,
                     {12, 18, 4, 5, 9},
                     "Scheduled lock after 1 minute",
                     "<13>Dec 18 04:05:09 nocto[4242]: Scheduled lock after 1 minute"},
        DatagramCase{"Warning",
                     TrailLevel::warning,
                     {1, 1, 0, 0, 0},
                     "Missed",
                     "<12>Jan  1 00:00:00 nocto[4242]: Missed"},
        DatagramCase{"Error",
                     TrailLevel::error,
                     {7, 31, 23, 59, 60},
                     "Failed",
                     "<11>Jul 31 23:59:60 nocto[4242]: Failed"},
        // One event is one line: a line feed or an escape in an error text
        // from outside cannot start a forged line of its own.
        DatagramCase{"ControlsBecomeSpaces",
                     TrailLevel::error,
                     {3, 9, 1, 2, 3},
                     "Failed: a\nnocto[1]: x\x1b[2J\x7f\r",
                     "<11>Mar  9 01:02:03 nocto[4242]: Failed: a nocto[1]: x [2J  "},
        DatagramCase{"UnicodeStays",
                     TrailLevel::notice,
                     {6, 10, 12, 0, 0},
                     "user \u00e9t\u00e9",
                     "<13>Jun 10 12:00:00 nocto[4242]: user \u00e9t\u00e9"}),
    [](const ::testing::TestParamInfo<DatagramCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nocto
