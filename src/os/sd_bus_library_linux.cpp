// Loading libsystemd by hand keeps it, and the compression and crypto
// libraries it pulls in, out of every start that never reaches an action:
// the help, a command-line error, a cancelled countdown.

#include "os/sd_bus_library_linux.hpp"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace nocto {

namespace {

constexpr const char* kLibrary = "libsystemd.so.0";

struct LibraryPolicy {
  using Value = void*;
  static Value invalid() { return nullptr; }
  static void close(Value handle) { (void)::dlclose(handle); }
};
using UniqueLibrary = UniqueResource<LibraryPolicy>;

// One line naming the library and, in parentheses, the loader's reason (which
// names the library itself when it could not find it, or the file it found).
std::string loader_error() {
  const char* reason = ::dlerror();
  return std::string("Could not load ") + kLibrary + " (" +
         (reason != nullptr ? reason : "unknown reason") + ")";
}

struct LoadedLibrary {
  std::mutex lock;
  UniqueLibrary handle;
  SdBusFunctions functions;
};

// Kept until the process ends, so that the table and the owners' release
// functions stay valid for as long as anything can use them.
LoadedLibrary& loaded_library() {
  static LoadedLibrary* library = new LoadedLibrary;
  return *library;
}

}  // namespace

Result<const SdBusFunctions*, std::string> load_sd_bus() {
  LoadedLibrary& library = loaded_library();
  std::lock_guard<std::mutex> guard(library.lock);
  if (library.handle) {
    return &library.functions;
  }
  UniqueLibrary handle(::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL));
  if (!handle) {
    return make_err(loader_error());
  }
  SdBusFunctions functions;
#define NOCTO_SD_BUS_LOOKUP(name)                                                     \
  functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle.get(), #name)); \
  if (functions.name == nullptr) {                                                    \
    return make_err(loader_error());                                                  \
  }
  NOCTO_SD_BUS_FUNCTIONS(NOCTO_SD_BUS_LOOKUP)
#undef NOCTO_SD_BUS_LOOKUP
  library.functions = functions;
  library.handle = std::move(handle);
  return &library.functions;
}

const SdBusFunctions& sd_bus_functions() {
  return loaded_library().functions;
}

BusError bus_error(const sd_bus_error& error) {
  return BusError{error.name != nullptr ? error.name : "",
                  error.message != nullptr ? error.message : ""};
}

}  // namespace nocto
