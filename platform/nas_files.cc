// The system root, file locks, and whole-file reads and writes.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/nas_files.h"
#include "platform/nas_paths.h"
#include "platform/nas_system.h"
#include "platform/system_env.h"

namespace {

const int kLockWaitSeconds = 3;

std::string Lock_File_Name(const char* path) {
  std::string name(path[0] == '/' ? path + 1 : path);
  for (char& c : name)
    if (c == '/') c = '_';
  return name + ".lock";
}

void Make_Dirs(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos == dir.size() || dir[pos] == '/') mkdir(dir.substr(0, pos).c_str(), 0755);
  }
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
    Make_Dirs(dir.substr(0, dir.rfind('/')));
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

std::string Nas_Root() {
  const char* env = getenv("NAS_ROOT");
  std::string root = env ? env : "";
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

std::string Nas_Path(const char* nas_path) { return Nas_Root() + nas_path; }

int Get_File_Lock(const char* path, int /*mode*/, int& handle) {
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

// A regular file is refused by its size before any read, anything else
// once it has given that much. Reads straight into `content`, sized from
// the file's own size, so a large file is copied once.
int Read_Open_File(int fd, std::string& content) {
  content.clear();
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  const bool regular = S_ISREG(st.st_mode);
  if (regular && static_cast<uint64_t>(st.st_size) > MAX_READ_FILE_SIZE) return -1;
  // One byte more than the size, so that the end shows without growing.
  content.resize(regular ? static_cast<size_t>(st.st_size) + 1 : 65536);
  size_t size = 0;
  for (;;) {
    if (size == content.size()) {
      if (size > MAX_READ_FILE_SIZE) return -1;
      content.resize(std::min(2 * size, MAX_READ_FILE_SIZE + 1));
    }
    const ssize_t n = System_Env().Read(fd, &content[size], content.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    size += n;
  }
  if (size > MAX_READ_FILE_SIZE) return -1;
  content.resize(size);
  return 0;
}

bool Write_All(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = System_Env().Write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::string> Read_Whole_File(const char* path) {
  const int fd = open(Nas_Path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content(std::in_place);
  if (Read_Open_File(fd, *content) != 0) content.reset();
  close(fd);
  return content;
}

std::optional<std::string> Read_Regular_File(const char* path, T_LINKS links) {
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == REFUSE_LINKS ? O_NOFOLLOW : 0);
  const int fd = open(Nas_Path(path).c_str(), flags);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content(std::in_place);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || Read_Open_File(fd, *content) != 0)
    content.reset();
  close(fd);
  return content;
}

bool Truncate_File(const char* path) {
  const int fd = open(Nas_Path(path).c_str(),
                      O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st;
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) == 0;
  return close(fd) == 0 && ok;
}
