// Runs a program and writes its peak resident memory: run_measured FILE PROGRAM [ARG...].
// The program is started from this small process, so that its peak counts only its own
// memory, not that of a large test process it would otherwise be forked from. Ends as the
// program ends: its exit status, or 128 + the signal that ended it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 125;
  pid_t pid = fork();
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  if (pid < 0) return 125;
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%ld %ld\n", usage.ru_maxrss, static_cast<long>(pid));
    std::fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
