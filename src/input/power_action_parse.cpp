#include "input/power_action.hpp"

namespace nocto {

// Interim: the keyword parser is not written yet.
Result<PowerAction, std::string> parse_power_action(std::string_view) {
  return make_err(std::string("not implemented"));
}

}  // namespace nocto
