/*
 * Keeps sign-in sessions as one file per id under the session directory. Create_Session draws a
 * random id and writes the user, the expiry, and either admin=1 or an apps list. Check_Session
 * reads the file back after checking it on the open descriptor, then decides access for one app,
 * and Delete_Session removes it. Check_Session and Delete_Session accept only 32 to 128 letters
 * and digits as the id, so no id can hold a '/'.
 */
#include "platform/session_store.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/nas_paths.h"
#include "platform/nas_system.h"

namespace {

std::string Session_File(const std::string& id) {
  return Nas_Path(NAS_SESSION_DIR) + "/" + id;
}

// Exact match against the comma-separated items. For "a,b" and app "b": "a" does not match, then
// pos 2 finds no comma, the item is "b", and it matches. Because pos <= size, an empty last item
// is also compared.
bool Lists_App(const std::string& apps, const char* app) {
  size_t pos = 0;
  while (pos <= apps.size()) {
    size_t comma = apps.find(',', pos);
    if (comma == std::string::npos) comma = apps.size();
    if (apps.compare(pos, comma - pos, app) == 0) return true;
    pos = comma + 1;
  }
  return false;
}

}  // namespace

bool Is_Session_Id(const std::string& id) {
  if (id.size() < 32 || id.size() > 128) return false;
  for (char c : id) {
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

bool Check_Session(const std::string& id, const char* app) {
  if (!Is_Session_Id(id)) return false;
  // O_NOFOLLOW refuses a link and O_NONBLOCK keeps a FIFO from stalling the open.
  int fd = open(Session_File(id).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool sound = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
               st.st_size < 65536;
  std::string content;
  if (sound) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) content.append(buf, n);
    if (n < 0) sound = false;
  }
  close(fd);
  if (!sound) return false;

  // Without an expires line the session counts as expired. When a key appears more than once, its
  // last line decides.
  long long expires = 0;
  bool admin = false, listed = false;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    if (nl == std::string::npos) nl = content.size();
    std::string line = content.substr(pos, nl - pos);
    pos = nl + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "expires") {
      char* end = nullptr;
      errno = 0;
      expires = strtoll(value.c_str(), &end, 10);
      // A malformed expiry becomes 0, which is always in the past.
      if (errno != 0 || end == value.c_str() || *end != '\0') expires = 0;
    } else if (key == "admin") {
      admin = value == "1";
    } else if (key == "apps") {
      listed = Lists_App(value, app);
    }
  }
  return expires > static_cast<long long>(time(nullptr)) && (admin || listed);
}

int Create_Session(const std::string& user, const std::string& apps, long ttl_seconds,
                   std::string& id) {
  unsigned char random[32];
  // A short or failed getrandom gives -1 before any file is made.
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
  static const char hex[] = "0123456789abcdef";
  id.clear();
  // 32 random bytes give 64 hex digits, within the 32 to 128 that Is_Session_Id accepts.
  for (unsigned char b : random) {
    id += hex[b >> 4];
    id += hex[b & 15];
  }

  const std::string dir = Nas_Path(NAS_SESSION_DIR);
  // Each prefix ending at a '/' and the whole path are made in turn. Failures such as EEXIST are
  // ignored here; chmod then fails if the directory is not there.
  for (size_t pos = 1; pos <= dir.size(); ++pos)
    if (pos == dir.size() || dir[pos] == '/') mkdir(dir.substr(0, pos).c_str(), 0755);
  if (chmod(dir.c_str(), 0700) != 0) return -1;

  // A lifetime past the end of time lasts forever rather than wrapping
  // round into the past.
  const long long now = time(nullptr);
  // With now 1000 and ttl greater than LLONG_MAX - 1000, the sum would overflow, so the expiry is
  // LLONG_MAX.
  const long long expires = ttl_seconds > LLONG_MAX - now ? LLONG_MAX : now + ttl_seconds;
  std::string content = "user=" + user + "\nexpires=" + std::to_string(expires) + "\n" +
                        (apps.empty() ? std::string("admin=1\n") : "apps=" + apps + "\n");
  // O_EXCL fails on an existing file of the same name rather than overwriting it.
  int fd = open(Session_File(id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // fchmod sets 0600 whatever the umask took off at creation.
  bool ok = fchmod(fd, 0600) == 0 &&
            write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  if (close(fd) != 0) ok = false;
  if (!ok) {
    // A partly written file is removed, so no session is left without all its lines.
    unlink(Session_File(id).c_str());
    return -1;
  }
  return 0;
}

int Delete_Session(const std::string& id) {
  if (!Is_Session_Id(id)) return -1;
  return unlink(Session_File(id).c_str()) == 0 ? 0 : -1;
}
