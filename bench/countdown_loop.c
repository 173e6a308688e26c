/* The C side of the countdown comparison: the work of nocto's countdown, done
 * the plain C way. It writes what nocto writes before its first frame, then
 * counts SECONDS down in 500 ms steps. At every step it reads both clocks
 * (the one that counts a suspend and the one that does not, as nocto does to
 * notice a sleep through the end), works out the seconds left and the bar's
 * position, and draws the line twice; each draw reads the terminal size with
 * TIOCGWINSZ and lays out a frame over that width: the spinner in green, the
 * bar in cyan with its empty cells in blue, and the time left. A SIGINT writes
 * the cancellation message at once; the next step blanks the line, shows the
 * cursor and ends with status 0. Like nocto on a terminal that takes escape
 * sequences, it keeps the window's title and the taskbar's progress: the
 * title is saved before the first frame, set with the progress whenever the
 * whole seconds left change, and put back with the progress cleared at the
 * end. The frames are nocto's byte for byte on a
 * terminal wide enough for one row, with colour on.
 *
 *   countdown_loop PREAMBLE_FILE SECONDS
 */

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char* const spinner[] = {"⠁", "⠁", "⠉", "⠙", "⠚", "⠒", "⠂", "⠂", "⠒", "⠲",
                                      "⠴", "⠤", "⠄", "⠄", "⠤", "⠠", "⠠", "⠤", "⠦", "⠖",
                                      "⠒", "⠐", "⠐", "⠒", "⠓", "⠋", "⠉", "⠈", "⠈"};
/* Full, the heads from nearly full to nearly empty, then empty. */
static const char* const blocks[] = {"█", "▉", "▊", "▋", "▌", "▍", "▎", "▏"};

static const char cancelled[] = "\n\nOperation cancelled by user.\n";
static volatile sig_atomic_t stop;

static void on_sigint(int signo) {
  (void)signo;
  int saved = errno;
  (void)!write(STDOUT_FILENO, cancelled, sizeof cancelled - 1);
  stop = 1;
  errno = saved;
}

static int64_t now_ns(clockid_t id) {
  struct timespec t;
  clock_gettime(id, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static char* put(char* p, const char* s) {
  size_t n = strlen(s);
  memcpy(p, s, n);
  return p + n;
}

static char* put_repeated(char* p, const char* s, size_t count) {
  size_t n = strlen(s);
  for (size_t i = 0; i < count; ++i, p += n) {
    memcpy(p, s, n);
  }
  return p;
}

/* The digits of v. */
static char* put_number(char* p, uint64_t v) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) {
    *p++ = digits[--n];
  }
  return p;
}

static void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) {
        continue;
      }
      exit(1);
    }
    p += w;
    n -= (size_t)w;
  }
}

/* One draw: the line for this step over the terminal's width, after blanking
 * the one drawn before it. */
static void draw(int blank, const char* spin, uint64_t position, uint64_t length,
                 const char* message, size_t message_bytes, size_t message_columns) {
  /* Room for the widest terminal: 65535 columns of three-byte cells. */
  static char frame[256 * 1024];
  struct winsize size;
  size_t width = 79;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col != 0 && size.ws_row != 0) {
    width = size.ws_col;
  }
  char* p = frame;
  if (blank) {
    p = put(p, "\r\x1b[2K");
  }
  size_t used = 1 + 2 + 2 + message_columns;
  size_t cells = width > used ? width - used : 0;

  float fraction = 0.0f;
  if (position != 0) {
    fraction = length == 0 ? 1.0f : (float)position / (float)length;
    fraction = fraction > 1.0f ? 1.0f : fraction;
  }
  float fill = fraction * (float)cells;
  size_t full = fill > 0.0f ? (size_t)fill : 0;
  full = full < cells ? full : cells;
  int head = fill > 0.0f && full < cells;

  p = put(p, "\x1b[32m");
  p = put(p, spin);
  p = put(p, "\x1b[0m [\x1b[36m");
  p = put_repeated(p, blocks[0], full);
  if (head) {
    /* With a head, full is the whole part of fill. */
    size_t step = (size_t)((fill - (float)full) * 6.0f);
    p = put(p, blocks[6 - (step < 5 ? step : 5)]);
  }
  p = put(p, "\x1b[34m");
  p = put_repeated(p, blocks[7], cells - full - (size_t)head);
  p = put(p, "\x1b[0m\x1b[0m] ");
  memcpy(p, message, message_bytes);
  p += message_bytes;
  size_t columns = used + cells;
  for (; columns < width; ++columns) {
    *p++ = ' ';
  }
  write_all(STDERR_FILENO, frame, (size_t)(p - frame));
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s PREAMBLE_FILE SECONDS\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(argv[1]);
    return 1;
  }
  char* preamble = malloc((size_t)st.st_size + 1);
  ssize_t got = read(fd, preamble, (size_t)st.st_size);
  close(fd);
  if (got != st.st_size) {
    perror(argv[1]);
    return 1;
  }
  const uint64_t length = strtoull(argv[2], NULL, 10);

  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_sigint;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, NULL);

  const int64_t start = now_ns(CLOCK_BOOTTIME);
  const int64_t end = start + (int64_t)length * 1000000000;
  write_all(STDOUT_FILENO, preamble, (size_t)got);
  write_all(STDERR_FILENO, "\x1b[22;0t", 7);

  uint64_t step = 0;
  int drawn = 0;
  char message[64];
  size_t message_bytes = 0;
  size_t message_columns = 0;
  uint64_t titled = UINT64_MAX;
  int64_t awake_before = now_ns(CLOCK_MONOTONIC);
  int64_t total_before = start;
  while (!stop) {
    int64_t total = now_ns(CLOCK_BOOTTIME);
    int64_t awake = now_ns(CLOCK_MONOTONIC);
    /* Time asleep since the last step, as nocto works it out. */
    int64_t asleep = (total - total_before) - (awake - awake_before);
    total_before = total;
    awake_before = awake;
    int64_t now = total > start ? total : start;
    if (now >= end) {
      return asleep > 2000000000 ? 1 : 0;
    }
    uint64_t seconds_left = (uint64_t)((end - now) / 1000000000);
    uint64_t position = length - (seconds_left < length ? seconds_left : length);
    ++step;
    const char* spin = spinner[step % 29];
    /* The first draw moves the bar on with the message of the step before
     * (none at the first step), the second sets the new message. */
    draw(drawn, spin, position, length, message, message_bytes, message_columns);
    char* m = put(message, "⏱️  ");
    m = put_number(m, seconds_left / 60);
    *m++ = ':';
    *m++ = (char)('0' + seconds_left % 60 / 10);
    *m++ = (char)('0' + seconds_left % 10);
    m = put(m, " remaining  ");
    message_bytes = (size_t)(m - message);
    /* The emoji takes two columns for its six bytes. */
    message_columns = message_bytes - 4;
    draw(1, spin, position, length, message, message_bytes, message_columns);
    drawn = 1;
    if (seconds_left != titled) {
      titled = seconds_left;
      char status[96];
      char* s = put(status, "\x1b]2;Nocto: lock in ");
      s = put_number(s, seconds_left / 60);
      *s++ = ':';
      *s++ = (char)('0' + seconds_left % 60 / 10);
      *s++ = (char)('0' + seconds_left % 10);
      s = put(s, "\x1b\\\x1b]9;4;1;");
      s = put_number(s, seconds_left >= length ? 0 : (length - seconds_left) * 100 / length);
      s = put(s, "\x1b\\");
      write_all(STDERR_FILENO, status, (size_t)(s - status));
    }

    /* The next step instant counted from the start, as nocto's steps are. */
    int64_t deadline = start + (int64_t)((now - start) / 500000000 + 1) * 500000000;
    deadline = deadline < end ? deadline : end;
    struct timespec t = {(time_t)(deadline / 1000000000), (long)(deadline % 1000000000)};
    while (clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &t, NULL) == EINTR) {
    }
  }
  /* nocto's last draw reads the size too before it blanks the line. */
  struct winsize size;
  (void)ioctl(STDERR_FILENO, TIOCGWINSZ, &size);
  write_all(STDERR_FILENO, "\x1b]9;4;0\x1b\\\x1b[23;0t", 16);
  write_all(STDERR_FILENO, "\r\x1b[2K", 5);
  write_all(STDOUT_FILENO, "\x1b[?25h", 6);
  return 0;
}
