/* Runs a command and writes what wait4 reports of it to REPORT_FILE:
 * user and system CPU time in microseconds, peak resident set size in KiB
 * and the wait status. The same figures as /usr/bin/time -v, which shows CPU
 * time only to a hundredth of a second. Like /usr/bin/time it forks from a
 * small process of its own, so that the command's peak RSS is its own and
 * not that of whatever started the measurement. SIGINT is ignored here and
 * restored to its default in the command, so that a SIGINT sent to the whole
 * process group reaches only the command.
 *
 *   measure REPORT_FILE COMMAND...
 */

#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s REPORT_FILE COMMAND...\n", argv[0]);
    return 2;
  }
  signal(SIGINT, SIG_IGN);
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return 1;
  }
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    execv(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) {
    perror("wait4");
    return 1;
  }
  FILE* report = fopen(argv[1], "w");
  if (report == NULL) {
    perror(argv[1]);
    return 1;
  }
  fprintf(report, "%lld %lld %ld %d\n",
          (long long)usage.ru_utime.tv_sec * 1000000 + usage.ru_utime.tv_usec,
          (long long)usage.ru_stime.tv_sec * 1000000 + usage.ru_stime.tv_usec, usage.ru_maxrss,
          status);
  fclose(report);
  return 0;
}
