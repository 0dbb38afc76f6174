// timeit: runs a program and reports its wall-clock time and peak resident memory.
//
//   timeit DIR PROGRAM [ARG...]
//
// Runs PROGRAM in DIR with standard input and output on /dev/null and prints
// "SECONDS PEAK_KB STATUS" on standard output. It is a small program of its own so that
// the peak that the kernel reports for the child (which counts the memory the child had
// before it became PROGRAM) is not inflated by a large parent such as a Python interpreter.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: timeit DIR PROGRAM [ARG...]\n");
    return 64;
  }
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid < 0) return 71;
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(argv[1]) != 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 71;
  clock_gettime(CLOCK_MONOTONIC, &end);
  double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                   static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
  return 0;
}
