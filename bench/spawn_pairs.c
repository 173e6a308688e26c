/* Wall time of two commands started alternately, RUNS times each, with
 * standard input, output and error on /dev/null. Prints one line per pair:
 * the nanoseconds from posix_spawn to the end of waitpid for A, then for B.
 *
 *   spawn_pairs RUNS COMMAND_A... -- COMMAND_B...
 */

#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static long long run(char** argv, const posix_spawn_file_actions_t* actions) {
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], actions, NULL, argv, environ) != 0) {
    perror(argv[0]);
    exit(1);
  }
  int status;
  waitpid(pid, &status, 0);
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status)) {
    fprintf(stderr, "%s did not exit normally\n", argv[0]);
    exit(1);
  }
  return (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s RUNS COMMAND_A... -- COMMAND_B...\n", argv[0]);
    return 2;
  }
  int runs = atoi(argv[1]);
  char** a = argv + 2;
  char** b = NULL;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      argv[i] = NULL;
      b = argv + i + 1;
      break;
    }
  }
  if (b == NULL || b[0] == NULL) {
    fprintf(stderr, "missing -- COMMAND_B\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  /* One unmeasured run of each, so that neither pays for a cold cache. */
  run(a, &actions);
  run(b, &actions);
  for (int i = 0; i < runs; ++i) {
    long long ta = run(a, &actions);
    long long tb = run(b, &actions);
    printf("%lld %lld\n", ta, tb);
  }
  return 0;
}
