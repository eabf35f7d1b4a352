// The NAS's file locks: a companion file per locked path in the lock
// directory, held with flock.
#include "platform/nas/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "text/require.h"

namespace {

const int kLockWaitSeconds = 3;

std::string Lock_File_Name(const char* path) {
  std::string name(path[0] == '/' ? path + 1 : path);
  for (char& c : name)
    if (c == '/') c = '_';
  return name + ".lock";
}

// The lock directory, made 0755 when missing. It must be a directory that
// nobody but its owner may write, and not a link, and its owner root or
// this user: another user could remove the lock files under this user's
// requests. Root, though, may use one of another user's (prepare-nas gives
// it to the web server's user, who owns the files it locks anyway): in it,
// root makes a lock file only where no name stands (O_CREAT | O_EXCL) and
// opens it read-only without following a link, so no link planted there
// can lead root to make, change or empty a file. -1 when it is not so.
int Open_Lock_Dir() {
  const std::string dir = Nas_Path(NAS_LOCK_DIR);
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(dir.c_str(), flags);
  bool made = false;
  if (fd < 0 && errno == ENOENT) {
    Make_Parent_Dirs(dir);
    made = mkdir(dir.c_str(), 0755) == 0;
    fd = open(dir.c_str(), flags);
  }
  if (fd < 0) return -1;
  struct stat st;
  const uid_t self = geteuid();
  bool sound = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) &&
               (self == 0 || st.st_uid == 0 || st.st_uid == self);
  // Whatever the umask, every user of the locks can reach their files.
  if (sound && made && fchmod(fd, 0755) == 0) st.st_mode = (st.st_mode & ~07777) | 0755;
  if (!sound || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The lock file `name` in the lock directory, opened read-only (flock needs
// no more), so that a request running as another user can lock a file that
// a root request created (0644). Never through a link, and never waiting
// on a FIFO: anything but a regular file is refused with -1.
int Open_Lock_File(int dir_fd, const std::string& name) {
  const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  // Nearly always the file is there already; only a new one needs its mode
  // set whatever the umask, and one that another request creates meanwhile
  // is opened as it is.
  int fd = openat(dir_fd, name.c_str(), flags);
  if (fd < 0 && errno == ENOENT) {
    fd = openat(dir_fd, name.c_str(), flags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0)
      fchmod(fd, 0644);
    else if (errno == EEXIST)
      fd = openat(dir_fd, name.c_str(), flags);
  }
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

void On_Alarm(int) {}

// Blocking flock bounded by a timer: an expired timer interrupts the wait.
// SIGALRM is unblocked for the wait, since the web server may have started
// the program with it blocked, and everything is put back afterwards.
int Lock_With_Timeout(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno != EWOULDBLOCK) return -1;

  struct sigaction act, old_act;
  memset(&act, 0, sizeof act);
  act.sa_handler = On_Alarm;
  sigemptyset(&act.sa_mask);
  sigaction(SIGALRM, &act, &old_act);
  sigset_t alarm_only, old_mask;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &alarm_only, &old_mask);
  struct itimerval timer, old_timer;
  memset(&timer, 0, sizeof timer);
  timer.it_value.tv_sec = kLockWaitSeconds;
  setitimer(ITIMER_REAL, &timer, &old_timer);

  int rc = flock(fd, LOCK_EX);

  setitimer(ITIMER_REAL, &old_timer, nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGALRM, &old_act, nullptr);
  return rc;
}

}  // namespace

int Get_File_Lock(const char* path, int mode, int& handle) {
  REQUIRE(mode == 0 && handle == -1);
  const int dir_fd = Open_Lock_Dir();
  const int fd = dir_fd < 0 ? -1 : Open_Lock_File(dir_fd, Lock_File_Name(path));
  if (dir_fd >= 0) close(dir_fd);
  if (fd < 0) return -1;
  if (Lock_With_Timeout(fd) != 0) {
    close(fd);
    return -1;
  }
  handle = fd;
  return 0;
}

void Release_File_Lock(int& handle) {
  if (handle < 0) return;
  close(handle);
  handle = -1;
}
