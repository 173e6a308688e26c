/* Preloaded into a countdown that bench/step_footprint.py runs under
 * valgrind's lackey tool: it marks where each step ends. Every step of nocto
 * and of the C loop ends in clock_nanosleep, so the entry of this wrapper is
 * a line in the trace between two steps. On its first call it also copies
 * /proc/self/maps to the file named by NOCTO_STEP_MAPS, so that addresses in
 * the trace can be told apart by the object they belong to. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static void copy_maps(void) {
  const char* path = getenv("NOCTO_STEP_MAPS");
  if (path == NULL) {
    return;
  }
  int in = open("/proc/self/maps", O_RDONLY);
  int out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  static char buffer[1 << 16];
  ssize_t n;
  while (in >= 0 && out >= 0 && (n = read(in, buffer, sizeof buffer)) > 0) {
    if (write(out, buffer, (size_t)n) != n) {
      break;
    }
  }
  if (in >= 0) {
    close(in);
  }
  if (out >= 0) {
    close(out);
  }
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remain) {
  static int (*next)(clockid_t, int, const struct timespec*, struct timespec*);
  static int copied;
  if (next == NULL) {
    next = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))dlsym(
        RTLD_NEXT, "clock_nanosleep");
  }
  if (!copied) {
    copied = 1;
    copy_maps();
  }
  return next(clock, flags, request, remain);
}
