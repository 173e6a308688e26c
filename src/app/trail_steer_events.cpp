#include "app/trail_steer_events.hpp"

#include "domain/trail_lines.hpp"

namespace nocto {

void TrailSteerEvents::plan(PowerAction action, const Schedule& schedule,
                            std::string_view awaited) {
  plan_ = plan_text(action, schedule);
  awaited_ = awaited;
}

void TrailSteerEvents::postponed(const Steerer& by, std::chrono::seconds length) {
  trail_.record(TrailLevel::notice, postponed_line(plan_, length, by));
}

void TrailSteerEvents::refused(const Steerer& by) {
  // Someone tried to reach a countdown that is not theirs: worth a look.
  trail_.record(TrailLevel::warning, refused_line(plan_, by));
}

void TrailSteerEvents::processes_ended() {
  trail_.record(TrailLevel::notice, waited_line(plan_, awaited_));
}

}  // namespace nocto
