#pragma once

// The trail's side of a countdown's steering: who postponed it, who asked to
// steer it without the right to, and the end of the wait for the processes
// before it. The run tells it the plan first; the cancel is the run's own
// line, whoever called the countdown off.

#include "countdown/steer_events.hpp"
#include "domain/power_action.hpp"
#include "domain/time_spec.hpp"
#include "os/trail/trail.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace nocto {

class TrailSteerEvents final : public SteerEvents {
 public:
  explicit TrailSteerEvents(Trail& trail) : trail_(trail) {}

  // The plan the lines name from now on, and the processes it waits for
  // first (awaited_list's text; empty without --after).
  void plan(PowerAction action, const Schedule& schedule, std::string_view awaited = {});

  void postponed(const Steerer& by, std::chrono::seconds length) override;
  void refused(const Steerer& by) override;
  void processes_ended() override;

 private:
  Trail& trail_;
  std::string plan_;
  std::string awaited_;
};

}  // namespace nocto
