#include "platform/detached_child.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/fault_injection.h"

namespace {

// Closes every descriptor from 3 up except `a` and `b` (-1: none).
void Close_All_But(int a, int b) {
  const int kept[2] = {a < b ? a : b, a < b ? b : a};
  unsigned next = 3;
  for (int fd : kept) {
    if (fd < 3) continue;
    if (static_cast<unsigned>(fd) > next) close_range(next, fd - 1, 0);
    next = fd + 1;
  }
  close_range(next, ~0U, 0);
}

// Points 0, 1 and 2 at /dev/null rather than leaving them closed, so that
// no file the child opens later lands on them.
void Null_Standard_Descriptors() {
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) {
    for (int fd = 0; fd <= 2; ++fd) close(fd);
    return;
  }
  for (int fd = 0; fd <= 2; ++fd)
    if (fd != null_fd) dup2(null_fd, fd);
  if (null_fd > 2) close(null_fd);
}

}  // namespace

int Fork_Detached_Child(int keep_fd, void (*prepare)(), void (*work)()) {
  int injected;
  if (Fault_Due(FAULT_FORK_DETACHED_CHILD, injected)) return injected;
  // The parent learns that `prepare` is done when the child closes its end.
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) {
    close(ready[0]);
    close(ready[1]);
    return -1;
  }
  if (pid == 0) {
    close(ready[0]);
    setsid();
    Null_Standard_Descriptors();
    Close_All_But(keep_fd, ready[1]);
    prepare();
    close(ready[1]);
    work();
    _exit(0);
  }
  close(ready[1]);
  char byte;
  while (read(ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  return pid;
}
