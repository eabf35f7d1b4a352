#include "platform/detached_child.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/system_env.h"
#include "text/require.h"

namespace {

// The kernel's default ceiling of the descriptor limit (fs.nr_open).
const rlim_t kMaxDescriptors = 1 << 20;

// What the child and the parent tell each other.
const char kReady = 'r';
const char kGo = 'g';

// The next byte from the socket `fd`, or 0 at its end or on failure.
char Receive_Byte(int fd) {
  char byte;
  ssize_t n;
  while ((n = recv(fd, &byte, 1, 0)) < 0 && errno == EINTR) {
  }
  return n == 1 ? byte : 0;
}

// The system call (Linux 5.9 and newer): ENOSYS on an older kernel.
bool Close_Range(unsigned first, unsigned last) {
  return System_Env().Close_Range(first, last) == 0;
}

// Closes every descriptor from 3 up but `kept` (ascending; -1: none) in
// ranges. False when the kernel lacks close_range or refuses it.
bool Close_Ranges_But(const int kept[2]) {
  unsigned next = 3;
  for (int i = 0; i < 2; ++i) {
    if (kept[i] < 3) continue;
    if (static_cast<unsigned>(kept[i]) > next && !Close_Range(next, kept[i] - 1)) return false;
    next = kept[i] + 1;
  }
  return Close_Range(next, ~0U);
}

// Closes them one by one: those that /proc/self/fd lists or, where it
// cannot be read, every number below the descriptor limit.
void Close_Each_But(const int kept[2]) {
  auto close_unless_kept = [kept](int fd) {
    if (fd > 2 && fd != kept[0] && fd != kept[1]) close(fd);
  };
  if (DIR* dir = opendir("/proc/self/fd")) {
    std::vector<int> open_fds;
    while (struct dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') open_fds.push_back(atoi(entry->d_name));
    const int own = dirfd(dir);
    closedir(dir);
    for (int fd : open_fds)
      if (fd != own) close_unless_kept(fd);
    return;
  }
  struct rlimit limit;
  const rlim_t top = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < kMaxDescriptors
                         ? limit.rlim_cur
                         : kMaxDescriptors;
  for (rlim_t fd = 3; fd < top; ++fd) close_unless_kept(static_cast<int>(fd));
}

// Closes every descriptor from 3 up except `a` and `b` (-1: none).
void Close_All_But(int a, int b) {
  const int kept[2] = {a < b ? a : b, a < b ? b : a};
  if (!Close_Ranges_But(kept)) Close_Each_But(kept);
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

int Fork_Detached_Child(int keep_fd, bool (*prepare)(), void (*work)()) {
  REQUIRE(keep_fd > 2 || keep_fd == -1);
  // One byte each way: the child says it is set up, the parent lets it
  // work. A socket, so that a word to a child that died raises no SIGPIPE.
  int link[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) return -1;
  fflush(stdout);
  pid_t pid = System_Env().Fork();
  if (pid < 0) {
    close(link[0]);
    close(link[1]);
    return -1;
  }
  char byte = kReady;
  if (pid == 0) {
    close(link[0]);
    setsid();
    Null_Standard_Descriptors();
    Close_All_But(keep_fd, link[1]);
    if (send(link[1], &byte, 1, MSG_NOSIGNAL) == 1 && Receive_Byte(link[1]) == kGo) {
      close(link[1]);
      work();
    }
    _exit(0);
  }
  close(link[1]);
  // A child that died before it was set up, or before it heard the word,
  // is no child to work.
  byte = kGo;
  int started = -1;
  if (Receive_Byte(link[0]) == kReady) {
    if (!prepare())
      started = 0;
    else if (send(link[0], &byte, 1, MSG_NOSIGNAL) == 1)
      started = pid;
  }
  close(link[0]);
  return started;
}
