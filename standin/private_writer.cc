/*
 * Writes random text, private directories and new files; a file gets its mode and owner before its
 * content, and is removed again on any failure.
 */
#include "standin/private_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/nas_files.h"
#include "standin/random_bytes.h"
#include "text/require.h"

bool Random_Text(size_t length, const std::string& alphabet, std::string& text) {
  REQUIRE(!alphabet.empty() && alphabet.size() <= 256);
  // Bytes at or above the largest multiple of the alphabet's size are
  // drawn again, so every character is equally likely.
  const unsigned size = alphabet.size();
  // With 62 characters, 256 % 62 is 8, so limit is 248 and bytes 248 to 255 are drawn again; with
  // 256 characters no byte is.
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

int Make_Private_Dir(const std::string& dir, mode_t mode) {
  Make_Parent_Dirs(dir);
  // chmod sets the exact mode, which the umask may have narrowed in mkdir.
  if (mkdir(dir.c_str(), mode) == 0) return chmod(dir.c_str(), mode) == 0 ? 0 : -1;
  struct stat st;
  // errno still holds mkdir's failure here; lstat keeps a symlink to a directory from counting as
  // one.
  return errno == EEXIST && lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

int Write_Private_File(const std::string& path, const std::string& content, T_FILE_OWNER owner) {
  const mode_t mode = owner == DIR_OWNER ? 0600 : 0640;
  // O_EXCL and O_NOFOLLOW refuse an existing file or a symlink at the path.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return -1;
  bool ok = fchmod(fd, mode) == 0;
  struct stat dir;
  const std::string parent = path.substr(0, path.rfind('/'));
  // Owners change only when running as root; a DIR_OWNER file in a root-owned directory stays
  // root's.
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
