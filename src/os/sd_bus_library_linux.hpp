#pragma once

// libsystemd's sd-bus functions, loaded when the first logind call is about
// to be made rather than by the loader at every start.

#include <systemd/sd-bus.h>

#include <string>

#include "base/result.hpp"
#include "base/unique_resource.hpp"
#include "os/logind_bus.hpp"

namespace nocto {

// The sd-bus functions Nocto calls. To call one more, add its name here: the
// table gains a member of the function's own type, looked up when the
// library is loaded.
#define NOCTO_SD_BUS_FUNCTIONS(X)               \
  X(sd_bus_open_system)                         \
  X(sd_bus_set_allow_interactive_authorization) \
  X(sd_bus_flush_close_unref)                   \
  X(sd_bus_call_method)                         \
  X(sd_bus_message_unref)                       \
  X(sd_bus_error_free)                          \
  X(sd_bus_error_is_set)                        \
  X(sd_bus_error_set_errno)

struct SdBusFunctions {
#define NOCTO_SD_BUS_MEMBER(name) decltype(&::name) name = nullptr;
  NOCTO_SD_BUS_FUNCTIONS(NOCTO_SD_BUS_MEMBER)
#undef NOCTO_SD_BUS_MEMBER
};

// Loads libsystemd.so.0 and looks up every function of the table, the first
// time it is called; the table stays loaded until the process ends. On
// failure one line saying what could not be loaded and why (later calls try
// again).
Result<const SdBusFunctions*, std::string> load_sd_bus();

// The loaded table; only after load_sd_bus has succeeded.
const SdBusFunctions& sd_bus_functions();

// A filled sd_bus_error as the seam's error: its name and message, each empty
// where sd-bus left it null.
BusError bus_error(const sd_bus_error& error);

// Owners of sd-bus objects, released through the loaded table.
struct SdBusPolicy {
  using Value = sd_bus*;
  static Value invalid() { return nullptr; }
  static void close(Value bus) { sd_bus_functions().sd_bus_flush_close_unref(bus); }
};
using UniqueSdBus = UniqueResource<SdBusPolicy>;

struct SdBusMessagePolicy {
  using Value = sd_bus_message*;
  static Value invalid() { return nullptr; }
  static void close(Value message) { sd_bus_functions().sd_bus_message_unref(message); }
};
using UniqueSdBusMessage = UniqueResource<SdBusMessagePolicy>;

// An sd_bus_error is a struct filled by a failed call, not a handle; it is
// owned through a pointer to one that lives with its owner.
class SdBusError {
 public:
  SdBusError() : owner_(&error_) {}
  SdBusError(const SdBusError&) = delete;
  SdBusError& operator=(const SdBusError&) = delete;

  sd_bus_error* get() { return &error_; }

 private:
  struct Policy {
    using Value = sd_bus_error*;
    static Value invalid() { return nullptr; }
    static void close(Value error) { sd_bus_functions().sd_bus_error_free(error); }
  };
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
  UniqueResource<Policy> owner_;
};

}  // namespace nocto
