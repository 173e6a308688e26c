#pragma once

// A process named on the command line: by its id, or by its executable's
// name.

#include "base/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nocto {

struct ProcessRef {
  // Set when the text is a process id; the name is then empty.
  std::optional<std::uint64_t> id;
  std::string name;

  friend bool operator==(const ProcessRef&, const ProcessRef&) = default;
};

// Digits alone are a process id; any other text is an executable's name.
// Otherwise the message shown to the user.
Result<ProcessRef, std::string> parse_process_ref(std::string_view text);

}  // namespace nocto
