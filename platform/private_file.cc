#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/random_bytes.h"

namespace {

const off_t kMaxPrivateFile = 65536;

}  // namespace

bool Random_Text(size_t length, const std::string& alphabet, std::string& text) {
  // Bytes at or above the largest multiple of the alphabet's size are
  // drawn again, so every character is equally likely.
  const unsigned size = alphabet.size();
  const unsigned limit = 256 - 256 % size;
  text.clear();
  unsigned char random[64];
  while (text.size() < length) {
    if (Read_Random_Bytes(random, sizeof random) != 0) return false;
    for (size_t i = 0; i < sizeof random && text.size() < length; ++i)
      if (random[i] < limit) text += alphabet[random[i] % size];
  }
  return true;
}

bool Is_Alnum(const std::string& text) {
  for (char c : text) {
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

int Make_Private_Dir(const std::string& dir, mode_t mode) {
  for (size_t pos = 1; pos < dir.size(); ++pos)
    if (dir[pos] == '/') mkdir(dir.substr(0, pos).c_str(), 0755);
  if (mkdir(dir.c_str(), mode) == 0) return chmod(dir.c_str(), mode) == 0 ? 0 : -1;
  struct stat st;
  return errno == EEXIST && lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

int Write_Private_File(const std::string& path, const std::string& content, T_FILE_OWNER owner) {
  const mode_t mode = owner == DIR_OWNER ? 0600 : 0640;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return -1;
  bool ok = fchmod(fd, mode) == 0;
  struct stat dir;
  const std::string parent = path.substr(0, path.rfind('/'));
  if (ok && geteuid() == 0 && stat(parent.c_str(), &dir) == 0) {
    if (owner == DIR_OWNER && dir.st_uid != 0)
      ok = fchown(fd, dir.st_uid, dir.st_gid) == 0;
    else if (owner == ROOT_WITH_DIR_GROUP)
      ok = fchown(fd, 0, dir.st_gid) == 0;
  }
  ok = ok && write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(path.c_str());
    return -1;
  }
  return 0;
}

std::optional<std::string> Read_Private_File(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string content;
  struct stat st;
  bool sound = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
               (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_size < kMaxPrivateFile &&
               (st.st_uid == 0 || st.st_uid == geteuid());
  if (sound) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 && content.size() < kMaxPrivateFile)
      content.append(buf, n);
    if (n < 0) sound = false;
  }
  close(fd);
  if (!sound) return std::nullopt;
  return content;
}

std::string Private_Value(const std::string& content, const std::string& key) {
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    if (nl == std::string::npos) nl = content.size();
    if (nl - pos > key.size() && content.compare(pos, key.size(), key) == 0 &&
        content[pos + key.size()] == '=')
      return content.substr(pos + key.size() + 1, nl - pos - key.size() - 1);
    pos = nl + 1;
  }
  return std::string();
}

bool Unexpired(const std::string& content) {
  const std::string text = Private_Value(content, "expires");
  char* end = nullptr;
  errno = 0;
  long long expires = strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  return expires > static_cast<long long>(time(nullptr));
}
