/*
 * Builds the pipe names of one user's countdowns and reads process ids back out of them. A base
 * word and a SID are joined into a prefix; pipe_path puts the pipe folder before it and a process
 * id after it, and pipe_name_pid undoes that last step for a listed name. find_pipe_endpoints
 * relies on both directions. The joining functions check nothing themselves: pipe_name_base and
 * sid_text_ok hold the rules for the two parts.
 */
#include "os/endpoint/windows_pipe_name.hpp"

#include <algorithm>

namespace nocto {

namespace {

constexpr std::string_view kPipeFolder = "\\\\.\\pipe\\";
constexpr std::size_t kMaxBase = 64;

bool base_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_any_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != lower(prefix[i])) {
      return false;
    }
  }
  return true;
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

Result<std::string, std::string> pipe_name_base(const std::optional<std::string>& variable) {
  if (!variable) {
    return std::string("nocto");
  }
  const std::string& value = *variable;
  if (value.empty() || value.size() > kMaxBase ||
      !std::all_of(value.begin(), value.end(), base_char)) {
    return make_err(std::string(kPipeBaseVariable) +
                    " must be 1 to 64 ASCII letters, digits, '-', '_' or '.'");
  }
  return value;
}

bool sid_text_ok(std::string_view sid) {
  if (!sid.starts_with("S-1-") || sid.size() > 200) {
    return false;
  }
  // What is left after "S-1-" is checked below: "5-21" passes, while "", "5-", "-5" and "5--21"
  // fail.
  sid.remove_prefix(4);
  // Numbers joined by single dashes, at least one.
  bool after_digit = false;
  for (const char c : sid) {
    if (digit(c)) {
      after_digit = true;
    } else if (c == '-' && after_digit) {
      after_digit = false;
    } else {
      return false;
    }
  }
  return after_digit;
}

std::string pipe_name_prefix(std::string_view base, std::string_view user_sid) {
  std::string prefix(base);
  prefix += '-';
  prefix += user_sid;
  prefix += '-';
  return prefix;
}

std::string pipe_path(std::string_view prefix, std::uint32_t pid) {
  std::string path(kPipeFolder);
  path += prefix;
  path += std::to_string(pid);
  return path;
}

std::optional<std::uint32_t> pipe_name_pid(std::string_view name, std::string_view prefix) {
  if (!starts_with_any_case(name, prefix)) {
    return std::nullopt;
  }
  name.remove_prefix(prefix.size());
  // Ten digits are as many as 4294967295 has, so the 64-bit sum below cannot overflow. Refusing a
  // leading zero also refuses "0" itself and leaves each process id one spelling.
  if (name.empty() || name.size() > 10 || name[0] == '0' ||
      !std::all_of(name.begin(), name.end(), digit)) {
    return std::nullopt;
  }
  std::uint64_t pid = 0;
  for (const char c : name) {
    pid = pid * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Ten digits can still be too many for 32 bits: 4294967296 is refused here, where the cast would
  // turn it into 0.
  if (pid > 0xFFFFFFFFULL) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(pid);
}

std::vector<FoundEndpoint> find_pipe_endpoints(win32::PipeApi& api, std::string_view prefix) {
  std::vector<std::uint32_t> pids;
  // A list that is present but empty means no pipes, and does not lead to the probing below.
  if (std::optional<std::vector<std::string>> names = api.pipe_names()) {
    for (const std::string& name : *names) {
      if (const std::optional<std::uint32_t> pid = pipe_name_pid(name, prefix)) {
        pids.push_back(*pid);
      }
    }
  } else {
    for (const std::uint32_t pid : api.process_ids()) {
      if (pid != 0 && api.pipe_exists(pipe_path(prefix, pid))) {
        pids.push_back(pid);
      }
    }
  }
  // std::unique drops only neighbours that are equal, so the sort has to come first.
  std::sort(pids.begin(), pids.end());
  // Each countdown once, whatever the list holds.
  pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
  std::vector<FoundEndpoint> found;
  found.reserve(pids.size());
  for (const std::uint32_t pid : pids) {
    found.push_back({pid, pipe_path(prefix, pid)});
  }
  return found;
}

}  // namespace nocto
