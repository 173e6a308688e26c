#pragma once

// The trail's side of a countdown's steering: who postponed it, and who
// asked to steer it without the right to. The run tells it the plan first;
// the cancel is the run's own line, whoever called the countdown off.

#include "countdown/steer_events.hpp"
#include "domain/power_action.hpp"
#include "domain/time_spec.hpp"
#include "os/trail/trail.hpp"

#include <chrono>
#include <string>

namespace nocto {

class TrailSteerEvents final : public SteerEvents {
 public:
  explicit TrailSteerEvents(Trail& trail) : trail_(trail) {}

  // The plan the lines name from now on.
  void plan(PowerAction action, const Schedule& schedule);

  void postponed(const Steerer& by, std::chrono::seconds length) override;
  void refused(const Steerer& by) override;

 private:
  Trail& trail_;
  std::string plan_;
};

}  // namespace nocto
