/*
 * Sorts a text into a process id or a name by whether every character is a digit, then
 * range-checks the id.
 */
#include "domain/process_ref.hpp"

#include <algorithm>

namespace nocto {

namespace {

// Process ids are 32-bit on both systems.
constexpr std::uint64_t kLargestId = 0xFFFFFFFF;

}  // namespace

Result<ProcessRef, std::string> parse_process_ref(std::string_view text) {
  if (text.empty()) {
    return make_err(std::string("expected a process id or an executable name"));
  }
  const bool digits =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) {
    return ProcessRef{std::nullopt, std::string(text)};
  }
  std::uint64_t id = 0;
  for (const char c : text) {
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so id stays far from the 64-bit limit however long the text is:
    // 4294967296 is refused at its tenth digit.
    if (id > kLargestId) {
      return make_err(std::string("no process has an id that large"));
    }
  }
  if (id == 0) {
    return make_err(std::string("0 is not the id of a process"));
  }
  return ProcessRef{id, {}};
}

}  // namespace nocto
