#include "platform/file_commit.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/nas_files.h"
#include "platform/system_env.h"

namespace {

const char kRecordHeader[] = "commit 1\n";
const char kRecordEnd[] = "end ";
// A whole record names each of at most a few targets once, in a line of
// two short names and two numbers: far less than this. A larger one is
// not whole, and is not read.
const off_t kMaxRecordSize = 4096;

// FNV-1a over 64-bit words, with a shift to fold the high bits down: a
// fraction of a byte-wise hash's cost on a large KVX.conf. The record is
// read only on the machine that wrote it, so the words' byte order does
// not matter.
uint64_t Checksum(std::string_view bytes) {
  const uint64_t prime = 1099511628211ULL;
  uint64_t sum = 14695981039346656037ULL ^ bytes.size();
  size_t at = 0;
  for (; at + sizeof(uint64_t) <= bytes.size(); at += sizeof(uint64_t)) {
    uint64_t word;
    memcpy(&word, bytes.data() + at, sizeof word);
    sum = (sum ^ word) * prime;
    sum ^= sum >> 29;
  }
  for (; at < bytes.size(); ++at) sum = (sum ^ static_cast<unsigned char>(bytes[at])) * prime;
  return sum;
}

std::string Hex(uint64_t value) {
  char text[17];
  snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

std::string Dir_Of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base_Name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// An open of `name` in the directory `dir_fd`, or of the path `name` when
// it is below 0; the other calls in the added files' directory likewise.
int Open_In(int dir_fd, const std::string& name, int flags, mode_t mode) {
  return dir_fd < 0 ? System_Env().Open(name.c_str(), flags, mode)
                    : openat(dir_fd, name.c_str(), flags, mode);
}

int Rename_In(int dir_fd, const std::string& from, const std::string& to) {
  return dir_fd < 0 ? System_Env().Rename(from.c_str(), to.c_str())
                    : renameat(dir_fd, from.c_str(), dir_fd, to.c_str());
}

int Unlink_In(int dir_fd, const std::string& name) {
  return dir_fd < 0 ? System_Env().Unlink(name.c_str()) : unlinkat(dir_fd, name.c_str(), 0);
}

std::string Added_Temporary(size_t number) {
  return ADDED_TEMPORARY_PREFIX + std::to_string(number) + TEMPORARY_SUFFIX;
}

// The added files' directory, opened for calls relative to it: -1 with
// errno when it cannot be.
int Open_Added_Dir(const std::string& dir) {
  return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the open of the added files' directory failed because none is
// there to hold a file: absent, or a link or another file in its place.
bool No_Added_Dir(int error) { return error == ENOENT || error == ELOOP || error == ENOTDIR; }

// Closes a descriptor when it ends.
class T_FD {
 public:
  explicit T_FD(int fd) : m_nFd(fd) {}
  ~T_FD() {
    if (m_nFd >= 0) close(m_nFd);
  }
  T_FD(const T_FD&) = delete;
  T_FD& operator=(const T_FD&) = delete;
  int Get() const { return m_nFd; }
  void Reset(int fd) {
    if (m_nFd >= 0) close(m_nFd);
    m_nFd = fd;
  }

 private:
  int m_nFd;
};

bool Sync_Dir(const std::string& dir) {
  const int fd = System_Env().Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = System_Env().Sync(fd) == 0;
  close(fd);
  return ok;
}

// What a new file takes over from the one it replaces.
struct T_KEPT {
  mode_t m_nMode = 0644;
  bool m_bOwned = false;  // m_nUid and m_nGid are the old file's
  uid_t m_nUid = 0;
  gid_t m_nGid = 0;
};

void Keep_From(const struct stat& st, T_KEPT& kept) {
  kept.m_nMode = st.st_mode & 07777;
  kept.m_bOwned = true;
  kept.m_nUid = st.st_uid;
  kept.m_nGid = st.st_gid;
}

// Whether the open file holds exactly `content`. Compared a piece at a
// time: a KVX.conf of tens of MB costs no copy of itself beside its image.
bool Holds_Content(int fd, std::string_view content) {
  char piece[1 << 16];
  size_t at = 0;
  for (;;) {
    const ssize_t n = System_Env().Read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return at == content.size();
    if (static_cast<size_t>(n) > content.size() - at ||
        memcmp(piece, content.data() + at, n) != 0)
      return false;
    at += n;
  }
}

// Looks at the file that `content` would replace: what the new one keeps
// of it, and whether it holds `content` already. Opened without waiting: a
// FIFO or device there fails, as does anything but a regular file. One
// that is not there is made; one that this user may not read is replaced
// unread. Any other failure fails: a file whose kind and mode cannot be
// told is not replaced blindly.
bool Inspect_Target(const std::string& target, const std::string& content, T_KEPT& kept,
                    bool& same) {
  same = false;
  const int fd = System_Env().Open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  struct stat st;
  if (fd < 0) {
    if (errno == ENOENT) return true;
    if (errno != EACCES || stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    Keep_From(st, kept);
    return true;
  }
  bool ok = System_Env().Stat_Open_File(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    Keep_From(st, kept);
    same = static_cast<uint64_t>(st.st_size) == content.size() && Holds_Content(fd, content);
  }
  close(fd);
  return ok;
}

// New files written and not yet flushed; each is closed when flushed, or
// when this ends.
class T_UNFLUSHED {
 public:
  T_UNFLUSHED() = default;
  ~T_UNFLUSHED() {
    for (int fd : m_vFds) close(fd);
  }
  T_UNFLUSHED(const T_UNFLUSHED&) = delete;
  T_UNFLUSHED& operator=(const T_UNFLUSHED&) = delete;

  // Writes a new file at `path` (in `dir_fd` when not below 0), replacing
  // whatever regular file was there.
  bool Write(int dir_fd, const std::string& path, std::string_view content,
             const T_KEPT& kept) {
    const int fd = Open_In(dir_fd, path,
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                           kept.m_nMode);
    if (fd < 0) return false;
    m_vFds.push_back(fd);
    struct stat st;
    // As root, the web server's user keeps its own files.
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
           (!kept.m_bOwned || geteuid() != 0 || fchown(fd, kept.m_nUid, kept.m_nGid) == 0) &&
           fchmod(fd, kept.m_nMode) == 0 && Write_All(fd, content);
  }

  // Flushes every file written, one after the other only once all are
  // written: a file system that journals its metadata then commits them
  // together at the first flush, so that the later ones cost little.
  bool Flush() {
    bool ok = true;
    for (int fd : m_vFds) {
      if (ok && System_Env().Sync(fd) != 0) ok = false;
      if (close(fd) != 0) ok = false;
    }
    m_vFds.clear();
    return ok;
  }

 private:
  std::vector<int> m_vFds;
};

struct T_ENTRY {
  std::string m_strTemporary;  // full paths, or names in m_nDirFd
  std::string m_strTarget;
  int m_nDirFd = -1;           // the added files' directory, for one of them
  std::string m_strInRecord;   // the temporary and the target as the record
                               // names them, with the blank between
  std::string_view m_svContent;  // the new content, while writing
  T_KEPT m_keptTarget;                      // while writing
  bool m_bRenamed = false;   // while finishing: the target held the content
  std::string m_strChecked;  // while finishing: the content, as checked
};

// Whether this process may rename a file of its own over the target of
// each of `entries` in `dir` (each one regular or absent, as
// Inspect_Target has found): the directory must be writable and, when it
// is sticky (kvx/ on the NAS), each target there this user's, or the
// directory.
bool Can_Rename_Over(const std::string& dir, const std::vector<T_ENTRY>& entries) {
  struct stat dir_st;
  if (System_Env().Access(dir.c_str(), W_OK | X_OK) != 0 || stat(dir.c_str(), &dir_st) != 0)
    return false;
  const uid_t self = geteuid();
  if ((dir_st.st_mode & S_ISVTX) == 0 || self == 0 || dir_st.st_uid == self) return true;
  for (const T_ENTRY& entry : entries) {
    // An added file lies in a directory of its own, not in this one.
    if (entry.m_nDirFd >= 0) continue;
    struct stat st;
    if (lstat(entry.m_strTarget.c_str(), &st) == 0 ? st.st_uid != self : errno != ENOENT) return false;
  }
  return true;
}

// One line of a record: a temporary, its target (names in the record's
// directory, or in the added files' one after its name and a slash), and
// the size and checksum of what the temporary holds.
struct T_RECORD_LINE {
  std::string m_strTemporary;
  std::string m_strTarget;
  uint64_t m_nSize = 0;
  std::string m_strSum;
  bool m_bAdded = false;  // names without their directory
};

// Whether a record line's temporary and target name an added file of the
// directory `sub` (its name only), and which temporary; the names are then
// cut to what they are in it.
bool Parse_Added(std::string& temporary, std::string& target, const std::string& sub,
                 size_t& number) {
  const std::string prefix = sub + "/";
  if (sub.empty() || temporary.compare(0, prefix.size(), prefix) != 0 ||
      target.compare(0, prefix.size(), prefix) != 0)
    return false;
  temporary.erase(0, prefix.size());
  target.erase(0, prefix.size());
  for (number = 0; number < MAX_ADDED_FILES; ++number)
    if (temporary == Added_Temporary(number)) break;
  const size_t suffix = sizeof TEMPORARY_SUFFIX - 1;
  return number < MAX_ADDED_FILES && !target.empty() && target != "." && target != ".." &&
         target.find('/') == std::string::npos &&
         (target.size() < suffix || target.compare(target.size() - suffix, suffix,
                                                   TEMPORARY_SUFFIX) != 0);
}

// The lines of the record `text` when it is whole: its header, and an end
// line with the checksum of all before it; each line names the temporary
// of one of `targets` (full paths, in `dir`), a different one each, or an
// added file of the directory `sub` (a name in `dir`, or empty for none),
// each temporary and file once, with a size the writer could have written,
// and there is at least one. Reads nothing but `text`.
bool Parse_Record(std::string_view text, const std::string& dir,
                  const std::vector<std::string>& targets, const std::string& sub,
                  std::vector<T_RECORD_LINE>& lines) {
  const size_t header = sizeof kRecordHeader - 1;
  if (text.size() <= header || text.substr(0, header) != kRecordHeader || text.back() != '\n')
    return false;
  const size_t end = text.rfind('\n', text.size() - 2) + 1;  // the last line
  if (text.substr(end) != kRecordEnd + Commit_Checksum(text.substr(0, end)) + "\n") return false;
  std::string_view rest = text.substr(header, end - header);
  std::vector<bool> named(targets.size(), false);
  bool added_named[MAX_ADDED_FILES] = {};
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    std::string fields[4];  // temporary, target, size, checksum
    for (std::string& field : fields) {
      const size_t blank = std::min(line.find(' '), line.size());
      field = line.substr(0, blank);
      line.remove_prefix(std::min(line.size(), blank + 1));
    }
    T_RECORD_LINE parsed;
    parsed.m_strTemporary = fields[0];
    parsed.m_strTarget = fields[1];
    parsed.m_strSum = fields[3];
    if (!line.empty() || parsed.m_strTemporary.empty() || parsed.m_strTarget.empty() ||
        fields[2].empty() || fields[2].size() > 20 ||
        fields[2].find_first_not_of("0123456789") != std::string::npos)
      return false;
    parsed.m_nSize = strtoull(fields[2].c_str(), nullptr, 10);
    if (parsed.m_nSize > MAX_READ_FILE_SIZE) return false;
    size_t number = 0;
    if (Parse_Added(parsed.m_strTemporary, parsed.m_strTarget, sub, number)) {
      if (added_named[number]) return false;
      for (const T_RECORD_LINE& before : lines)
        if (before.m_bAdded && before.m_strTarget == parsed.m_strTarget) return false;
      added_named[number] = true;
      parsed.m_bAdded = true;
      lines.push_back(std::move(parsed));
      continue;
    }
    if (parsed.m_strTemporary != parsed.m_strTarget + TEMPORARY_SUFFIX) return false;
    const std::string target_path = dir + "/" + parsed.m_strTarget;
    const size_t known = std::find(targets.begin(), targets.end(), target_path) - targets.begin();
    if (known == targets.size() || named[known]) return false;
    named[known] = true;
    lines.push_back(std::move(parsed));
  }
  return !lines.empty();
}

enum T_LOOK {
  SAME,      // a regular file of the size and checksum named
  OTHER,     // proved not to be: absent, no regular file, or a whole
             // regular file of another size or checksum
  UNTOLD,    // cannot be told: it could not be opened, looked at or read
};

bool Is_Link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Looks at the file at `path` (in `dir_fd` when not below 0; through a
// link only when `follow`) against what a record line names; on SAME its
// bytes are in `content`. `missing` tells an OTHER that is not there.
T_LOOK Look_At(int dir_fd, const std::string& path, bool follow, const T_RECORD_LINE& line,
               std::string& content, bool& missing) {
  missing = false;
  const int fd =
      Open_In(dir_fd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW), 0);
  if (fd < 0) {
    missing = errno == ENOENT;
    if (missing) return OTHER;
    if (errno == ELOOP && !follow) {
      struct stat st;
      if (dir_fd < 0 ? Is_Link(path)
                     : fstatat(dir_fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISLNK(st.st_mode))
        return OTHER;
    }
    return UNTOLD;
  }
  T_LOOK look = UNTOLD;
  struct stat st;
  if (System_Env().Stat_Open_File(fd, &st) == 0) {
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != line.m_nSize)
      look = OTHER;
    else if (Read_Open_File(fd, content) == 0 && content.size() == line.m_nSize)
      look = Commit_Checksum(content) == line.m_strSum ? SAME : OTHER;
  }
  close(fd);
  if (look != SAME) content.clear();
  return look;
}

enum T_VERDICT { DECIDED, NEVER_DECIDED, NOT_KNOWN };

// Whether the whole record of `lines` decided its change: each temporary
// is there as the record names it, or is gone and its target holds what
// it held (renamed already). A single line proved otherwise shows the
// change was never decided: a power cut came before the directory made
// the record and every temporary durable together (and may have kept the
// one without the other), or the record is a stale one whose removal it
// undid, which must not adopt a later change's temporaries. A file that
// cannot be looked at proves nothing either way. On DECIDED, `entries`
// holds each line's files and content.
// The added files' lines are looked at in `added_fd`; -1 there stands for
// a directory that is not there (nothing in it), -2 for one that could not
// be opened.
T_VERDICT Check_Record(const std::vector<T_RECORD_LINE>& lines, const std::string& dir,
                       int added_fd, std::vector<T_ENTRY>& entries) {
  bool untold = false;
  for (const T_RECORD_LINE& line : lines) {
    T_ENTRY entry;
    entry.m_nDirFd = line.m_bAdded ? added_fd : -1;
    const std::string prefix = line.m_bAdded ? std::string() : dir + "/";
    entry.m_strTemporary = prefix + line.m_strTemporary;
    entry.m_strTarget = prefix + line.m_strTarget;
    if (line.m_bAdded && added_fd < 0) {
      if (added_fd == -1) return NEVER_DECIDED;
      untold = true;
      entries.push_back(std::move(entry));
      continue;
    }
    bool missing = false;
    T_LOOK look = Look_At(entry.m_nDirFd, entry.m_strTemporary, false, line,
                          entry.m_strChecked, missing);
    if (look == OTHER && missing) {
      look = Look_At(entry.m_nDirFd, entry.m_strTarget, !line.m_bAdded, line,
                     entry.m_strChecked, missing);
      entry.m_bRenamed = true;
    }
    if (look == OTHER) return NEVER_DECIDED;
    untold = untold || look == UNTOLD;
    entries.push_back(std::move(entry));
  }
  return untold ? NOT_KNOWN : DECIDED;
}

void Remove_Temporaries(const std::vector<std::string>& targets, int added_fd) {
  for (const std::string& target : targets)
    System_Env().Unlink((target + TEMPORARY_SUFFIX).c_str());
  if (added_fd >= 0)
    for (size_t number = 0; number < MAX_ADDED_FILES; ++number)
      unlinkat(added_fd, Added_Temporary(number).c_str(), 0);
}

// The record's text, when it can be read: false when it cannot (nothing
// is known then), with `fits` false for one too large to be whole.
bool Read_Record(int fd, std::string& text, bool& fits) {
  struct stat st;
  fits = true;
  if (System_Env().Stat_Open_File(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size > kMaxRecordSize) {
    fits = false;
    return true;
  }
  return Read_Open_File(fd, text) == 0 && static_cast<off_t>(text.size()) == st.st_size;
}

}  // namespace

T_COMMIT Commit_Files(const std::vector<T_FILE_IMAGE>& images, const char* record_path,
                      const T_ADDED_FILES* added) {
  std::vector<T_ENTRY> changed;
  changed.reserve(images.size() + MAX_ADDED_FILES);
  for (const T_FILE_IMAGE& image : images) {
    T_ENTRY entry;
    entry.m_strTarget = Nas_Path(image.m_pszPath);
    bool same = false;
    if (!Inspect_Target(entry.m_strTarget, image.m_strContent, entry.m_keptTarget, same))
      return NOT_DECIDED;
    if (same) continue;
    entry.m_strTemporary = entry.m_strTarget + TEMPORARY_SUFFIX;
    entry.m_strInRecord = Base_Name(entry.m_strTemporary) + " " + Base_Name(entry.m_strTarget);
    entry.m_svContent = image.m_strContent;
    changed.push_back(std::move(entry));
  }
  if (changed.empty()) return COMMITTED;

  const std::string dir = Dir_Of(changed.front().m_strTarget);
  std::string added_dir;
  T_FD added_fd(-1);
  if (added && !added->m_vFiles.empty()) {
    added_dir = Nas_Path(added->m_pszDir);
    added_fd.Reset(Open_Added_Dir(added_dir));
    if (added_fd.Get() < 0) return NOT_DECIDED;
    const std::string sub = Base_Name(added_dir) + "/";
    for (size_t number = 0; number < added->m_vFiles.size(); ++number) {
      T_ENTRY entry;
      entry.m_nDirFd = added_fd.Get();
      entry.m_strTemporary = Added_Temporary(number);
      entry.m_strTarget = added->m_vFiles[number].first;
      entry.m_strInRecord = sub + entry.m_strTemporary + " " + sub + entry.m_strTarget;
      entry.m_svContent = added->m_vFiles[number].second;
      entry.m_keptTarget = changed.front().m_keptTarget;
      changed.push_back(std::move(entry));
    }
  }
  const bool recorded = changed.size() > 1;
  const std::string record = recorded ? Nas_Path(record_path) : std::string();
  if (!Can_Rename_Over(dir, changed)) return NOT_DECIDED;
  // A record still there was found dead by Finish_Commit, which could not
  // remove it: unless it goes now, the new one cannot be written over it,
  // nor removed once the change is done.
  struct stat left;
  if (recorded && lstat(record.c_str(), &left) == 0 && System_Env().Unlink(record.c_str()) != 0 &&
      errno != ENOENT)
    return RECORD_IN_THE_WAY;

  std::vector<const T_ENTRY*> made;  // what a failure before the decision removes
  made.reserve(changed.size());
  bool record_made = false;
  auto undo = [&]() {
    for (const T_ENTRY* entry : made) Unlink_In(entry->m_nDirFd, entry->m_strTemporary);
    if (record_made) System_Env().Unlink(record.c_str());
    return NOT_DECIDED;
  };
  T_UNFLUSHED unflushed;
  for (const T_ENTRY& entry : changed) {
    made.push_back(&entry);
    if (!unflushed.Write(entry.m_nDirFd, entry.m_strTemporary, entry.m_svContent,
                         entry.m_keptTarget))
      return undo();
  }

  // The record may reach the disk before the temporaries it names: until
  // the directories are flushed, a record that finds one missing or not as
  // it names it decides nothing.
  if (recorded) {
    std::string listing = kRecordHeader;
    for (const T_ENTRY& entry : changed)
      listing += entry.m_strInRecord + " " + std::to_string(entry.m_svContent.size()) + " " +
                 Commit_Checksum(entry.m_svContent) + "\n";
    listing += kRecordEnd + Commit_Checksum(listing) + "\n";
    T_KEPT kept;
    kept.m_bOwned = changed.front().m_keptTarget.m_bOwned;
    kept.m_nUid = changed.front().m_keptTarget.m_nUid;
    kept.m_nGid = changed.front().m_keptTarget.m_nGid;
    record_made = true;
    if (!unflushed.Write(-1, record, listing, kept)) return undo();
  }
  auto sync_dirs = [&]() {
    return Sync_Dir(dir) && (added_fd.Get() < 0 || System_Env().Sync(added_fd.Get()) == 0);
  };
  if (!unflushed.Flush() || (recorded && !sync_dirs())) return undo();
  // With a record, the change is decided from here: a failure leaves it for
  // the next Finish_Commit to complete, not to undo.
  for (const T_ENTRY& entry : changed)
    if (Rename_In(entry.m_nDirFd, entry.m_strTemporary, entry.m_strTarget) != 0)
      return recorded ? PENDING : undo();
  if (!sync_dirs()) return PENDING;
  // Its removal needs no flush: a record that a power cut brings back
  // names temporaries that are gone, or that it does not match.
  if (recorded) System_Env().Unlink(record.c_str());
  return COMMITTED;
}

bool Replace_File(const char* path, const std::string& content) {
  return Commit_Files({{path, content}}, nullptr) == COMMITTED;
}

std::string Commit_Checksum(std::string_view bytes) { return Hex(Checksum(bytes)); }

bool Commit_Record_Present(const char* record_path) {
  struct stat st;
  return lstat(Nas_Path(record_path).c_str(), &st) == 0 || errno != ENOENT;
}

T_FINISH Finish_Commit(const char* record_path, const std::vector<const char*>& paths,
                       T_DECIDED_CONTENT* decided, const char* added_dir) {
  const std::string record = Nas_Path(record_path);
  std::vector<std::string> targets;
  for (const char* path : paths) targets.push_back(Nas_Path(path));
  // -1: no directory there; -2: one that could not be opened, which holds
  // nothing this could delete, and nothing a record names can be told in.
  std::string sub;
  int opened = -1;
  if (added_dir) {
    const std::string added_path = Nas_Path(added_dir);
    sub = Base_Name(added_path);
    opened = Open_Added_Dir(added_path);
    if (opened < 0 && !No_Added_Dir(errno)) opened = -2;
  }
  const T_FD added_fd(opened >= 0 ? opened : -1);

  const int fd =
      System_Env().Open(record.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno != ENOENT) return UNREADABLE;
    Remove_Temporaries(targets, added_fd.Get());
    return FINISHED;
  }
  std::string text;
  bool fits = true;
  const bool read = Read_Record(fd, text, fits);
  close(fd);
  if (!read) return UNREADABLE;

  const std::string dir = Dir_Of(record);
  std::vector<T_RECORD_LINE> lines;
  std::vector<T_ENTRY> entries;
  const T_VERDICT verdict = fits && Parse_Record(text, dir, targets, sub, lines)
                                ? Check_Record(lines, dir, opened, entries)
                                : NEVER_DECIDED;
  if (verdict == NOT_KNOWN) return UNREADABLE;
  if (verdict == NEVER_DECIDED) {
    Remove_Temporaries(targets, added_fd.Get());
    System_Env().Unlink(record.c_str());
    return FINISHED;
  }
  bool done = true;
  for (const T_ENTRY& entry : entries) {
    if (entry.m_bRenamed) continue;
    done = Rename_In(entry.m_nDirFd, entry.m_strTemporary, entry.m_strTarget) == 0;
    if (!done) break;
  }
  if (done) done = Sync_Dir(dir) && (added_fd.Get() < 0 || System_Env().Sync(added_fd.Get()) == 0);
  if (!done) {
    if (decided) {
      decided->assign(targets.size(), std::nullopt);
      for (T_ENTRY& entry : entries) {
        const size_t at = std::find(targets.begin(), targets.end(), entry.m_strTarget) -
                          targets.begin();
        if (entry.m_nDirFd < 0 && at < targets.size())
          (*decided)[at] = std::move(entry.m_strChecked);
      }
    }
    return UNFINISHED;
  }
  // Every temporary the record named is renamed; any other is of no change.
  Remove_Temporaries(targets, added_fd.Get());
  System_Env().Unlink(record.c_str());
  return FINISHED;
}
