/*
 * Wraps one directory descriptor, opened without following a link, and resolves every later name
 * relative to it with the *at calls rather than by a full path. Read and Read_File_Or_Absent open
 * without blocking and test the type and size on the open descriptor before reading, so the test
 * and the read apply to the same file. Make_Plain_Dir creates such a directory and syncs its
 * parent; the two free readers take a whole NAS path and follow links.
 */
#include "platform/plain_dir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/nas_files.h"
#include "platform/system_env.h"

T_PLAIN_DIR::T_PLAIN_DIR(const char* nas_path) {
  m_nFd = open(Nas_Path(nas_path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // ENOENT means nothing is there, ELOOP a link (refused by O_NOFOLLOW) and ENOTDIR some other
  // file; any other error, such as EACCES, leaves both Is_Open and Is_Absent false.
  m_bAbsent = m_nFd < 0 && (errno == ENOENT || errno == ELOOP || errno == ENOTDIR);
}

T_PLAIN_DIR::~T_PLAIN_DIR() {
  if (m_nFd >= 0) close(m_nFd);
}

bool T_PLAIN_DIR::Names(std::vector<std::string>& names) const {
  // Its own descriptor: readdir moves the offset of the one it reads.
  const int fd = openat(m_nFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  // Read_Dir returns null both at the end and on an error; only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (const struct dirent* entry = System_Env().Read_Dir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const bool ok = errno == 0;
  closedir(dir);
  return ok;
}

T_DIR_READ T_PLAIN_DIR::Read(const std::string& name, uint64_t max_size, bool exact,
                             std::string& content) const {
  content.clear();
  // O_NONBLOCK keeps a FIFO from stalling the open; O_NOFOLLOW makes a link fail with ELOOP, which
  // is reported as DIR_NOT_ALLOWED.
  const int fd = openat(m_nFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return DIR_ABSENT;
    return errno == ELOOP ? DIR_NOT_ALLOWED : DIR_FAILED;
  }
  struct stat st;
  T_DIR_READ result = DIR_FAILED;
  if (System_Env().Stat_Open_File(fd, &st) == 0) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // With max_size 40, a 39-byte file is read when `exact` is false and refused when it is true.
    if (!S_ISREG(st.st_mode) || size > max_size || (exact && size != max_size)) {
      result = DIR_NOT_ALLOWED;
    } else {
      content.resize(size);
      size_t at = 0;
      // Short reads are continued and EINTR is retried. A 0 from a file that shrank after fstat
      // ends the loop with at < size, which gives DIR_FAILED.
      while (at < size) {
        const ssize_t n = System_Env().Read(fd, &content[at], size - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
      }
      result = at == size ? DIR_READ : DIR_FAILED;
      if (result != DIR_READ) content.clear();
    }
  }
  close(fd);
  return result;
}

int64_t T_PLAIN_DIR::Size_Of(const std::string& name) const {
  struct stat st;
  // AT_SYMLINK_NOFOLLOW gives a link -1 rather than the size of its target.
  if (System_Env().Stat_At(m_nFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode))
    return -1;
  return st.st_size;
}

// Flag 0 makes unlinkat fail on a directory; its result is not looked at.
void T_PLAIN_DIR::Remove(const std::string& name) const { unlinkat(m_nFd, name.c_str(), 0); }

bool Make_Plain_Dir(const char* nas_path, const char* owner_like) {
  const std::string path = Nas_Path(nas_path);
  struct stat st;
  // lstat here, so a link, even one to a directory, counts as no directory and gives false.
  if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (errno != ENOENT || mkdir(path.c_str(), 0755) != 0) return false;
  // Ownership is copied from `owner_like` only when the effective user is root. The new directory
  // is reopened with O_NOFOLLOW so that fchown acts on the descriptor.
  if (geteuid() == 0 && lstat(Nas_Path(owner_like).c_str(), &st) == 0) {
    // Run as root, the web server's user keeps its own directory.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool owned = fchown(fd, st.st_uid, st.st_gid) == 0;
    close(fd);
    if (!owned) return false;
  }
  // For "/var/x" the parent is "/var"; for "/x" it is empty and "/" is opened. Syncing the parent
  // makes the new entry durable.
  const std::string parent = path.substr(0, path.rfind('/'));
  const int parent_fd = open(parent.empty() ? "/" : parent.c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return false;
  const bool synced = System_Env().Sync(parent_fd) == 0;
  close(parent_fd);
  return synced;
}

T_DIR_READ Read_File_Or_Absent(const char* nas_path, std::string& content) {
  content.clear();
  // Goes through System_Env so that tests can fail the open; links are followed, and O_NONBLOCK
  // keeps a FIFO from stalling.
  const int fd = System_Env().Open(Nas_Path(nas_path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return errno == ENOENT ? DIR_ABSENT : DIR_FAILED;
  struct stat st;
  T_DIR_READ result = DIR_FAILED;
  if (System_Env().Stat_Open_File(fd, &st) == 0) {
    // The size is tested before anything is read; Read_Open_File enforces the same cap while
    // reading.
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > MAX_READ_FILE_SIZE)
      result = DIR_NOT_ALLOWED;
    else if (Read_Open_File(fd, content) == 0)
      result = DIR_READ;
  }
  close(fd);
  return result;
}

int64_t Size_Of_File(const char* nas_path) {
  struct stat st;
  // A missing file reports size 0, the same as an empty one.
  if (stat(Nas_Path(nas_path).c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
  return st.st_size;
}
