/*
 * Reads small key=value files only after checking the file itself. Read_Private_File takes only a
 * regular file that is not a link, that neither group nor others may write, that is owned by root
 * or the effective user and that is under the size cap. Private_Value finds a key's value by
 * scanning lines, and Unexpired parses the expires value as decimal seconds and compares it with
 * the clock.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

const off_t kMaxPrivateFile = 65536;

}  // namespace

bool Is_Alnum(const std::string& text) {
  for (char c : text) {
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

std::optional<std::string> Read_Private_File(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string content;
  struct stat st;
  // The checks are made by fstat on the open descriptor, so they apply to the file that is then
  // read.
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
    // For key "expires", the line "expires=99" matches: it is longer than 7 characters, begins
    // with the key, and has '=' at offset 7, so the value is "99". "expiresX=1" is skipped, and
    // "expires=" gives an empty value.
    if (nl - pos > key.size() && content.compare(pos, key.size(), key) == 0 &&
        content[pos + key.size()] == '=')
      return content.substr(pos + key.size() + 1, nl - pos - key.size() - 1);
    // After the last line, pos moves past the end and the loop stops.
    pos = nl + 1;
  }
  return std::string();
}

bool Unexpired(const std::string& content) {
  const std::string text = Private_Value(content, "expires");
  char* end = nullptr;
  errno = 0;
  long long expires = strtoll(text.c_str(), &end, 10);
  // A missing key gives an empty text and false, as do trailing characters and an out-of-range
  // number (ERANGE).
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  return expires > static_cast<long long>(time(nullptr));
}
