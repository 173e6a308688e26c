#pragma once

// Windows handles as the seams hand them out, and the one owner template for
// whatever a seam gives that must be given back through it (portable: the
// fakes of every Windows seam use it on any host).

#include "base/unique_resource.hpp"

#include <cstdint>

namespace nocto::win32 {

// A Windows HANDLE.
using Handle = void*;

inline Handle invalid_handle_value() {
  return reinterpret_cast<Handle>(~std::uintptr_t{0});
}

// Whether a handle a call returned is one: Windows calls report "no handle"
// as null or as INVALID_HANDLE_VALUE, depending on the call.
inline bool is_valid_handle(Handle handle) {
  return handle != nullptr && handle != invalid_handle_value();
}

// Owners for what the seams hand out. The value is kept together with the
// seam that gave it and is given back through that seam, so that a fake sees
// the close as well.
template <class Api, class T, auto Close>
struct SeamResourcePolicy {
  struct Value {
    Api* api = nullptr;
    T value = nullptr;
    friend bool operator==(const Value&, const Value&) = default;
  };
  static Value invalid() { return {}; }
  static void close(Value value) { (void)(value.api->*Close)(value.value); }
};

// A handle, closed with the seam's CloseHandle.
template <class Api>
using UniqueHandle = UniqueResource<SeamResourcePolicy<Api, Handle, &Api::close_handle>>;

// Owns what a call returned if it is a handle; an empty owner otherwise.
template <class Api>
UniqueHandle<Api> own_handle(Api& api, Handle handle) {
  if (!is_valid_handle(handle)) {
    return UniqueHandle<Api>();
  }
  return UniqueHandle<Api>({&api, handle});
}

}  // namespace nocto::win32
