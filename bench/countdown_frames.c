/* The C side of the countdown comparison: writes frames recorded from a
 * nocto countdown to standard error at nocto's pace, two draws every 500 ms,
 * reading the terminal size with TIOCGWINSZ before each draw as nocto does.
 *
 *   countdown_frames FRAMES_FILE
 *
 * The file holds the frames in order, each ended by a NUL byte. It exits
 * after the last frame's 500 ms step. */

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static void add_ms(struct timespec* t, long ms) {
  t->tv_nsec += ms * 1000000L;
  while (t->tv_nsec >= 1000000000L) {
    t->tv_nsec -= 1000000000L;
    t->tv_sec += 1;
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FRAMES_FILE\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(argv[1]);
    return 1;
  }
  char* data = malloc((size_t)st.st_size + 1);
  ssize_t got = read(fd, data, (size_t)st.st_size);
  close(fd);
  if (got != st.st_size) {
    perror(argv[1]);
    return 1;
  }

  struct timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  size_t offset = 0;
  for (int draw = 0; offset < (size_t)got; ++draw) {
    if (draw > 0 && draw % 2 == 0) {
      add_ms(&next, 500);
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    }
    struct winsize size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) {
      size.ws_col = 80;
    }
    size_t length = strlen(data + offset);
    if (write(STDERR_FILENO, data + offset, length) < 0) {
      return 1;
    }
    offset += length + 1;
  }
  add_ms(&next, 500);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
  return 0;
}
