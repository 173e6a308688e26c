/*
 * Builds the folder and socket file names for a user's countdowns and parses a file name back to
 * its process id; it works on the values passed in, so the caller looks up the environment and
 * folder ownership first.
 */
#include "os/endpoint/endpoint_folder.hpp"

namespace nocto {

std::string endpoint_folder(const std::optional<std::string>& xdg_runtime_dir, std::uint32_t uid,
                            bool run_user_is_own) {
  if (xdg_runtime_dir && xdg_runtime_dir->starts_with('/')) {
    std::string folder = *xdg_runtime_dir;
    // Trailing slashes go first, so "/run/x//" gives "/run/x/nocto"; a bare "/" is passed over for
    // the fallbacks.
    while (folder.size() > 1 && folder.back() == '/') {
      folder.pop_back();
    }
    if (folder != "/") {
      return folder + "/nocto";
    }
  }
  if (run_user_is_own) {
    return run_user_folder(uid) + "/nocto";
  }
  return "/tmp/nocto-" + std::to_string(uid);
}

std::string run_user_folder(std::uint32_t uid) {
  return "/run/user/" + std::to_string(uid);
}

std::string endpoint_file_name(std::uint32_t pid) {
  return std::to_string(pid) + ".sock";
}

std::optional<std::uint32_t> endpoint_file_pid(std::string_view name) {
  constexpr std::string_view kSuffix = ".sock";
  if (!name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  name.remove_suffix(kSuffix.size());
  if (name.empty() || name.size() > 10 || name[0] == '0') {
    return std::nullopt;
  }
  // Ten digits at most fit in 64 bits without overflow, so "4294967296" is read whole and then
  // refused by the range check.
  std::uint64_t pid = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    pid = pid * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (pid > 0xFFFFFFFFULL) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(pid);
}

bool endpoint_peer_trusted(std::uint32_t peer_uid, std::uint32_t own_uid) {
  return peer_uid == own_uid || peer_uid == 0;
}

}  // namespace nocto
