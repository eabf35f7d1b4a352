// The system root, directories, and whole-file reads and writes.
#include "platform/nas_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/system_env.h"
#include "text/require.h"

// Trailing slashes are dropped, so "/srv/nas/" joined with "/etc" gives "/srv/nas/etc"; an unset
// or empty NAS_ROOT gives "", which leaves NAS paths as they are.
std::string Nas_Root() {
  const char* env = getenv("NAS_ROOT");
  std::string root = env ? env : "";
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

std::string Nas_Path(const char* nas_path) {
  REQUIRE(nas_path[0] == '/');
  return Nas_Root() + nas_path;
}

// Creates each ancestor of path but not path itself, starting at index 1 to skip the leading
// slash; mkdir failures such as EEXIST are ignored.
void Make_Parent_Dirs(const std::string& path) {
  for (size_t pos = 1; pos < path.size(); ++pos)
    if (path[pos] == '/') mkdir(path.substr(0, pos).c_str(), 0755);
}

bool Is_Directory(const char* nas_path) {
  struct stat info;
  return stat(Nas_Path(nas_path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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
      // Doubling is capped at MAX_READ_FILE_SIZE + 1, so a stream that fills that buffer is
      // refused on the next pass before anything more is read.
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
    // A partial write advances the view and the rest is retried; EINTR retries with nothing
    // written.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::string> Read_Whole_File(const char* path) {
  const int fd = open(Nas_Path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The optional starts with an empty string so that Read_Open_File can fill it in place; any
  // failure resets it to nullopt.
  std::optional<std::string> content(std::in_place);
  if (Read_Open_File(fd, *content) != 0) content.reset();
  close(fd);
  return content;
}

std::optional<std::string> Read_Regular_File(const char* path, T_LINKS links) {
  // O_NONBLOCK keeps open from waiting on a FIFO, which fstat then refuses as not regular;
  // REFUSE_LINKS adds O_NOFOLLOW, so a link in the last component fails.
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
  // A missing file is created 0644; an existing one is emptied only when fstat shows a regular
  // file, and a failed close also reports failure.
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) == 0;
  return close(fd) == 0 && ok;
}
