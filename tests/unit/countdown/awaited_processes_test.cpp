/*
 * Checks how processes given by id or by name become held ones, and how the wait for them is
 * worded. Against a FakeProcessWatch that the tests fill, hold_awaited gives either the held
 * processes or one refusal with a message and a usage flag. awaited_list turns held processes into
 * text grouped by name, and append_waiting_message puts such text on a line of limited width with
 * the time waited.
 */
#include "countdown/awaited_processes.hpp"

#include "process_fakes.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nocto {
namespace {

using testing::FakeProcessWatch;

ProcessRef id(std::uint64_t value) {
  return ProcessRef{value, {}};
}
// The missing id is what marks a reference by name.
ProcessRef named(std::string name) {
  return ProcessRef{std::nullopt, std::move(name)};
}

// Keeps the order of held, so comparing the result checks the order as well as the members.
std::vector<std::uint64_t> ids(const HeldProcesses& held) {
  std::vector<std::uint64_t> out;
  for (const auto& p : held) {
    out.push_back(p->id());
  }
  return out;
}

struct HoldCase {
  std::string label;
  std::vector<ProcessRef> refs;
  // The ids held, or the refusal.
  std::vector<std::uint64_t> held;
  // Empty when the hold must succeed; held is compared only then.
  std::string refusal;
  // True when the command line is at fault, as in each refusal of the table; a failure of the
  // system gives false.
  bool usage = true;
};

// GoogleTest finds this by argument-dependent lookup. The table has no name generator, so its
// tests are only numbered and the label tells which row failed.
void PrintTo(const HoldCase& c, std::ostream* os) {
  *os << c.label;
}

class HoldAwaited : public ::testing::TestWithParam<HoldCase> {
 protected:
  // 99 plays this process and 98 another of the same name. 10 and 12 share a name too, and 13 has
  // already ended, so its id must be refused like one never seen.
  void SetUp() override {
    watch.self = 99;
    watch.start(10, "ffmpeg");
    watch.start(11, "rsync");
    watch.start(12, "ffmpeg");
    watch.start(13, "gone");
    watch.end(13);
    watch.start(99, "nocto");
    watch.start(98, "nocto");
  }
  FakeProcessWatch watch;
};

TEST_P(HoldAwaited, HoldsEachOnceOrRefusesTheWholeLine) {
  Result<HeldProcesses, AwaitRefusal> result = hold_awaited(watch, GetParam().refs);
  if (GetParam().refusal.empty()) {
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(ids(result.value()), GetParam().held);
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, GetParam().refusal);
    EXPECT_EQ(result.error().usage, GetParam().usage);
  }
}

// In each_once, id 12 is held first, the name then adds 10 and passes over 12, and the last id
// adds nothing: {12, 10}. A name silently leaves out this process, while its own id is refused. An
// escape character in a name is written out as \033, so the message cannot send the terminal a
// sequence.
INSTANTIATE_TEST_SUITE_P(
    Table, HoldAwaited,
    ::testing::Values(
        HoldCase{"by_id", {id(11)}, {11}, ""},
        HoldCase{"by_name_all_of_it", {named("ffmpeg")}, {10, 12}, ""},
        HoldCase{"in_the_order_named", {id(11), named("ffmpeg")}, {11, 10, 12}, ""},
        HoldCase{"each_once", {id(12), named("ffmpeg"), id(12)}, {12, 10}, ""},
        // pgrep leaves itself out; so does a Nocto waiting for other ones.
        HoldCase{"name_without_this_process", {named("nocto")}, {98}, ""},
        HoldCase{"unknown_id", {id(11), id(77)}, {}, "no process with the id 77 is running"},
        HoldCase{"ended_id", {id(13)}, {}, "no process with the id 13 is running"},
        HoldCase{"unknown_name", {named("ffmpg")}, {}, "no process named 'ffmpg' is running"},
        HoldCase{
            "name_made_safe", {named("a\x1b]2;x")}, {}, "no process named 'a\\033]2;x' is running"},
        HoldCase{"itself", {id(99)}, {}, "process 99 is this Nocto itself"}));

// Process 10 is running, so only the watch's failure can cause the refusal. Its text follows what
// could not be waited for, worded by id or by name.
TEST(HoldAwaitedFailure, ASystemRefusalIsNotAUsageError) {
  FakeProcessWatch watch;
  watch.start(10, "ffmpeg");
  watch.failure = "Access is denied. (0x80070005)";
  for (const ProcessRef& ref : {id(10), named("ffmpeg")}) {
    Result<HeldProcesses, AwaitRefusal> result = hold_awaited(watch, {ref});
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().usage);
    EXPECT_EQ(result.error().message,
              (ref.id ? std::string("cannot wait for process 10")
                      : std::string("cannot wait for processes named 'ffmpeg'")) +
                  ": Access is denied. (0x80070005)");
  }
}

// The limit applies to processes, not to the words given: one name stands for three here, over the
// capacity of 2.
TEST(HoldAwaitedFailure, MoreThanOneWaitTakesIsRefused) {
  FakeProcessWatch watch;
  watch.capacity = 2;
  for (std::uint64_t i = 10; i < 13; ++i) {
    watch.start(i, "worker");
  }
  Result<HeldProcesses, AwaitRefusal> result = hold_awaited(watch, {named("worker")});
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().usage);
  EXPECT_EQ(result.error().message, "--after names 3 processes; at most 2 can be waited for");
  // Whatever was held is let go.
  EXPECT_EQ(watch.released.size(), 3u);
}

// Entries follow the first appearance of each name, so 4250 joins 4242 at the front although rsync
// was held between them.
TEST(AwaitedList, OneEntryANameWithItsIds) {
  FakeProcessWatch watch;
  watch.start(4242, "ffmpeg");
  watch.start(4301, "rsync");
  watch.start(4250, "ffmpeg");
  watch.start(5, "caf\xc3\xa9\x1b[2J");
  Result<HeldProcesses, AwaitRefusal> held =
      hold_awaited(watch, {id(4242), id(4301), id(4250), id(5)});
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(awaited_list(held.value(), false),
            "ffmpeg (4242, 4250), rsync (4301), caf\xc3\xa9\\033[2J (5)");
  // For ASCII output the two bytes of the accented letter become two question marks; the escape
  // character is written as \033 in both forms.
  EXPECT_EQ(awaited_list(held.value(), true),
            "ffmpeg (4242, 4250), rsync (4301), caf??\\033[2J (5)");
  EXPECT_EQ(awaited_list({}, false), "");
}

struct WaitingCase {
  // Passed apart from the list text and not read from it: the last row says 1 beside a text with
  // two ids. A count of 1 keeps the list even where it is wider than the columns.
  std::size_t count;
  std::uint64_t seconds;
  bool ascii;
  // Room for the message alone, in columns and not bytes: 12 for the opening words, 19 for the
  // list, 1 for the ellipsis, 2 spaces, 4 for the time, 7 for the space and "waited", and 2
  // closing spaces make 47.
  std::size_t columns;
  std::string expected;
};

class WaitingMessage : public ::testing::TestWithParam<WaitingCase> {};

TEST_P(WaitingMessage, ListEllipsisAndTimeWaited) {
  // Starts with text in it to show that the message is added at the end and that this text takes
  // up none of the columns.
  std::string out = "kept";
  append_waiting_message(out, "ffmpeg (4242, 4250)", GetParam().count, GetParam().seconds,
                         GetParam().ascii, GetParam().columns);
  EXPECT_EQ(out, "kept" + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaitingMessage,
    ::testing::Values(
        WaitingCase{2, 0, false, 78, "waiting for ffmpeg (4242, 4250)\u2026  0:00 waited  "},
        WaitingCase{2, 75, true, 78, "waiting for ffmpeg (4242, 4250)...  1:15 waited  "},
        // Minutes are not split into hours, as on the countdown line.
        WaitingCase{2, 7503, true, 78, "waiting for ffmpeg (4242, 4250)...  125:03 waited  "},
        // Just fits; one column less gives the count.
        WaitingCase{2, 5, false, 47, "waiting for ffmpeg (4242, 4250)\u2026  0:05 waited  "},
        WaitingCase{2, 5, false, 46, "waiting for 2 processes\u2026  0:05 waited  "},
        // One process is always named.
        WaitingCase{1, 5, false, 10, "waiting for ffmpeg (4242, 4250)\u2026  0:05 waited  "}));

}  // namespace
}  // namespace nocto
