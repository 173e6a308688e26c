#include "os/ctrl_c/cancel_signals_posix.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace nocto {
namespace {

void on_signal(int) {}
void earlier_handler(int) {}

// What a signal does: its handler, mask and flags, as the process sees them.
struct Disposition {
  void (*handler)(int) = SIG_DFL;
  int flags = 0;
  bool blocks_sigusr1 = false;

  friend bool operator==(const Disposition&, const Disposition&) = default;
};

void PrintTo(const Disposition& d, std::ostream* os) {
  *os << (d.handler == SIG_DFL     ? "default"
          : d.handler == SIG_IGN   ? "ignored"
          : d.handler == on_signal ? "the handler"
                                   : "another handler")
      << ", flags " << d.flags << (d.blocks_sigusr1 ? ", SIGUSR1 blocked" : "");
}

std::string name_of(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return std::to_string(signal);
  }
}

// The process's signal actions, held in a table: a change is made and the
// action before it handed back, as sigaction does, but for the one signal
// the test makes refuse (EINVAL).
class FakeSignalActions final : public SignalActions {
 public:
  int change(int signal, const struct sigaction* action, struct sigaction* previous) override {
    if (action != nullptr && refused && signal == *refused) {
      return EINVAL;
    }
    const Disposition before = table[signal];
    if (previous != nullptr) {
      *previous = {};
      previous->sa_handler = before.handler;
      previous->sa_flags = before.flags;
      ::sigemptyset(&previous->sa_mask);
      if (before.blocks_sigusr1) {
        ::sigaddset(&previous->sa_mask, SIGUSR1);
      }
    }
    if (action != nullptr) {
      table[signal] = {action->sa_handler, action->sa_flags,
                       ::sigismember(&action->sa_mask, SIGUSR1) == 1};
    }
    return 0;
  }

  std::map<int, Disposition> table;
  std::optional<int> refused;
};

struct TakeCase {
  const char* name;
  // Under nohup: SIGHUP ignored beforehand.
  bool nohup;
  std::optional<int> refused;
};

class CancelSignals : public ::testing::TestWithParam<TakeCase> {};

// Every cancel signal goes to the handler, with SA_RESTART and nothing
// blocked, but an ignored SIGHUP; when one cannot be taken, the process's
// signals are all as they were before, whatever they were (a handler of its
// own with its flags and mask, ignored, the default), and the error is
// that call's.
TEST_P(CancelSignals, AreAllTakenOrNoneIs) {
  const TakeCase& c = GetParam();
  FakeSignalActions actions;
  actions.table[SIGINT] = {SIG_IGN, 0, false};
  actions.table[SIGTERM] = {earlier_handler, SA_RESTART | SA_NODEFER, true};
  actions.table[SIGHUP] = {c.nohup ? SIG_IGN : SIG_DFL, 0, false};
  actions.table[SIGQUIT] = {SIG_DFL, 0, false};
  const std::map<int, Disposition> before = actions.table;
  actions.refused = c.refused;

  const Status<OsError> taken = take_cancel_signals(actions, on_signal);
  if (c.refused) {
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().code, EINVAL);
    for (const auto& [signal, disposition] : before) {
      EXPECT_EQ(actions.table[signal], disposition) << name_of(signal) << " was not put back";
    }
    return;
  }
  ASSERT_TRUE(taken);
  const Disposition handled{on_signal, SA_RESTART, false};
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    const Disposition expected = signal == SIGHUP && c.nohup ? before.at(SIGHUP) : handled;
    EXPECT_EQ(actions.table[signal], expected) << name_of(signal);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CancelSignals,
    ::testing::Values(TakeCase{"AllTaken", false, std::nullopt},
                      TakeCase{"AllButAnIgnoredHangUpTaken", true, std::nullopt},
                      TakeCase{"FirstRefused", false, SIGINT},
                      TakeCase{"SecondRefused", false, SIGTERM},
                      TakeCase{"HangUpRefused", false, SIGHUP},
                      TakeCase{"LastRefused", false, SIGQUIT},
                      TakeCase{"LastRefusedUnderNohup", true, SIGQUIT}),
    [](const ::testing::TestParamInfo<TakeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nocto
