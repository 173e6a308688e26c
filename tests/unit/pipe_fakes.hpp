/*
 * Answers questions about named pipes, processes and accounts from tables that a test fills in
 * beforehand. Lookups by pipe or by account go through one shared helper, and a key that is not in
 * its table gives an empty result, which is how a test makes a lookup fail. Some of the calls also
 * add a line to a log, so a test can check what was asked and in which order.
 */
#pragma once

// A fake of the named-pipe seam (os/endpoint/windows_pipe_api.hpp): the
// machine's pipes, processes and tokens as the test sets them, and a log of
// what was asked.

#include "os/endpoint/windows_pipe_api.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nocto::testing {

class FakePipeApi final : public win32::PipeApi {
 public:
  std::optional<std::vector<std::string>> pipe_names() override {
    log.push_back("pipe_names");
    return names;
  }
  std::vector<std::uint32_t> process_ids() override {
    log.push_back("process_ids");
    return processes;
  }
  bool pipe_exists(const std::string& path) override {
    log.push_back("pipe_exists " + path);
    // The path must match an entry exactly, including case; no form of it is normalised.
    return existing.contains(path);
  }
  std::optional<std::uint32_t> client_process_id(win32::Handle pipe) override {
    return find(client_pids, pipe);
  }
  std::optional<std::uint32_t> server_process_id(win32::Handle pipe) override {
    return find(server_pids, pipe);
  }
  std::optional<win32::TokenUser> client_user(win32::Handle pipe) override {
    log.push_back("client_user");
    return find(client_users, pipe);
  }
  std::optional<win32::TokenUser> own_user() override { return own; }
  std::optional<std::string> pipe_owner(win32::Handle pipe) override { return find(owners, pipe); }
  std::optional<std::string> account_name(const std::string& sid) override {
    log.push_back("account_name " + sid);
    return find(accounts, sid);
  }

  // Nothing: the system cannot list its pipes.
  std::optional<std::vector<std::string>> names;
  std::vector<std::uint32_t> processes;
  // The paths of the pipes that exist.
  std::set<std::string> existing;
  std::map<win32::Handle, std::uint32_t> client_pids;
  std::map<win32::Handle, std::uint32_t> server_pids;
  std::map<win32::Handle, win32::TokenUser> client_users;
  // Empty until a test sets it, so by default the process's own user cannot be determined.
  std::optional<win32::TokenUser> own;
  std::map<win32::Handle, std::string> owners;
  std::map<std::string, std::string> accounts;
  // The client and server process ids, the own user and the pipe owner are answered without an
  // entry here, so their absence from the log does not show that they were not asked for.
  std::vector<std::string> log;

 private:
  // Key is deduced from both the table and the argument, so the two types must agree exactly; no
  // conversion is applied.
  template <class Key, class Value>
  static std::optional<Value> find(const std::map<Key, Value>& table, const Key& key) {
    const auto found = table.find(key);
    if (found == table.end()) {
      return std::nullopt;
    }
    return found->second;
  }
};

}  // namespace nocto::testing
