// A module for the dynamic loader's auditing interface (LD_AUDIT) that makes
// every search for libsystemd find nothing, as on a system without it. The
// program under test is the unchanged binary; only the loader is told to look
// away.

#include <link.h>

#include <cstdint>
#include <cstring>

extern "C" {

unsigned int la_version(unsigned int version) {
  return version;
}

char* la_objsearch(const char* name, std::uintptr_t* /*cookie*/, unsigned int /*flag*/) {
  return std::strstr(name, "libsystemd.so") != nullptr ? nullptr : const_cast<char*>(name);
}
}
