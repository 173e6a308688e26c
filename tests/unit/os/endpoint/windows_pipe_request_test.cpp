/*
 * Checks the reader that gathers a client's request from a pipe until it holds one line or too
 * many bytes. The caller asks room() how much it may read, hands the bytes to add(), and goes on
 * while the state is partial; take() then gives what was kept. Once the state is complete or
 * oversized the reader accepts nothing more, so a client cannot keep it reading.
 */
#include "os/endpoint/windows_pipe_request.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace nocto {
namespace {

using State = PipeRequestReader::State;

// The longest request in bytes, its line feed included.
constexpr std::size_t kMax = 64;

struct RequestCase {
  const char* name;
  // What the client writes, in the pieces it writes them.
  std::vector<std::string> writes;
  State state;
  // What take() gives at the end, also for a request that is unfinished or too long.
  std::string bytes;
};

class PipeRequest : public ::testing::TestWithParam<RequestCase> {};

// Reads as the pipe gives: each read takes at most room() bytes of what is
// waiting, as the reads of a pipe in byte mode do.
TEST_P(PipeRequest, IsALineOfAtMostTheLimit) {
  PipeRequestReader reader(kMax);
  std::string waiting;
  for (const std::string& piece : GetParam().writes) {
    waiting += piece;
  }
  std::size_t reads = 0;
  // A client may stop in the middle of a line, so the loop also ends when nothing is waiting; the
  // state then stays partial.
  while (reader.state() == State::partial && !waiting.empty()) {
    const std::size_t room = reader.room();
    ASSERT_GT(room, 0u);
    // One byte beyond the limit may be read, because that byte is what tells a request that is too
    // long from one that just fits.
    ASSERT_LE(room, kMax + 1);
    // At most 7 bytes a read, so that a line is spread over several. The 15-byte status line ends
    // with the first byte of the third read; when a second line follows, add() has to drop the
    // other six.
    const std::size_t take = std::min({room, waiting.size(), std::size_t{7}});
    reader.add(std::string_view(waiting).substr(0, take));
    waiting.erase(0, take);
    ++reads;
  }
  EXPECT_EQ(reader.state(), GetParam().state);
  // Never more reads than the limit takes, however much the client sends.
  EXPECT_LE(reads, (kMax + 1 + 6) / 7);
  if (reader.state() != State::partial) {
    EXPECT_EQ(reader.room(), 0u);
  }
  EXPECT_EQ(reader.take(), GetParam().bytes);
}

const std::string kStatus = "nocto/1 status\n";

// The limit goes by length before content: 63 characters and a line feed are complete, while 64
// and a line feed are oversized although the line did end.
INSTANTIATE_TEST_SUITE_P(
    Table, PipeRequest,
    ::testing::Values(RequestCase{"whole", {kStatus}, State::complete, kStatus},
                      RequestCase{"byte_by_byte",
                                  {"n", "o", "c", "t", "o", "/", "1", " ", "status", "\n"},
                                  State::complete,
                                  kStatus},
                      RequestCase{"what_follows_the_line_is_left",
                                  {kStatus + "nocto/1 cancel\n"},
                                  State::complete,
                                  kStatus},
                      RequestCase{"garbage_is_a_line_too",
                                  {std::string("\x00\xff GET /\r\n", 10)},
                                  State::complete,
                                  std::string("\x00\xff GET /\r\n", 10)},
                      RequestCase{"longest",
                                  {std::string(kMax - 1, 'x') + "\n"},
                                  State::complete,
                                  std::string(kMax - 1, 'x') + "\n"},
                      RequestCase{"line_feed_one_byte_late",
                                  {std::string(kMax, 'x') + "\n"},
                                  State::oversized,
                                  std::string(kMax, 'x') + "\n"},
                      RequestCase{"flood",
                                  {std::string(1 << 20, 'x')},
                                  State::oversized,
                                  std::string(kMax + 1, 'x')},
                      RequestCase{"not_yet", {"nocto/1 sta"}, State::partial, "nocto/1 sta"},
                      RequestCase{"nothing", {}, State::partial, ""}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

TEST(PipeRequestReader, RoomShrinksToTheOneByteTooMany) {
  PipeRequestReader reader(kMax);
  EXPECT_EQ(reader.room(), kMax + 1);
  EXPECT_EQ(reader.add(std::string(60, 'x')), State::partial);
  // 65 - 60 = 5, so five of the 100 bytes added next are kept.
  EXPECT_EQ(reader.room(), 5u);
  // More than the room is cut to it.
  EXPECT_EQ(reader.add(std::string(100, 'y')), State::oversized);
  EXPECT_EQ(reader.take().size(), kMax + 1);
}

TEST(PipeRequestReader, TakesNothingOnceDecided) {
  PipeRequestReader reader(kMax);
  EXPECT_EQ(reader.add(kStatus), State::complete);
  // The state is returned unchanged and the new bytes are dropped, even though they would form a
  // line of their own.
  EXPECT_EQ(reader.add("more\n"), State::complete);
  EXPECT_EQ(reader.take(), kStatus);
}

}  // namespace
}  // namespace nocto
