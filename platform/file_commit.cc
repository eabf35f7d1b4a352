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

// FNV-1a over 64-bit words, with a shift to fold the high bits down: it
// tells a torn or stale record or temporary from a whole one, at a
// fraction of a byte-wise hash's cost on a large KVX.conf. Anyone who
// could forge one could write the targets anyway. The record is read only
// on the machine that wrote it, so the words' byte order does not matter.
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

bool Sync_Dir(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    const ssize_t n = read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return at == content.size();
    if (static_cast<size_t>(n) > content.size() - at || memcmp(piece, content.data() + at, n) != 0)
      return false;
    at += n;
  }
}

// Looks at the file that `content` would replace: what the new one keeps
// of it, and whether it holds `content` already. Opened without waiting: a
// FIFO or device there fails, as does anything but a regular file. One
// that cannot be opened (missing, unreadable) is replaced.
bool Inspect_Target(const std::string& target, const std::string& content, T_KEPT& kept,
                    bool& same) {
  same = false;
  const int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0) {
    if (stat(target.c_str(), &st) == 0) Keep_From(st, kept);
    return true;
  }
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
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

  // Writes a new file at `path`, replacing whatever regular file was there.
  bool Write(const std::string& path, const std::string& content, const T_KEPT& kept) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK |
                                          O_CLOEXEC, kept.m_nMode);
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
  std::string m_strTemporary;  // full paths
  std::string m_strTarget;
  const std::string* m_pContent = nullptr;  // the new content, while writing
};

// Whether the file at `path` is a regular one of the size and checksum
// that the record names; `missing` tells one that is not there.
bool Matches_Record(const std::string& path, int no_follow, uint64_t size, const std::string& sum,
                    bool& missing) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | no_follow);
  missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return false;
  struct stat st;
  std::string content;
  const bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    static_cast<uint64_t>(st.st_size) == size &&
                    Read_Open_File(fd, content) == 0 && Hex(Checksum(content)) == sum;
  close(fd);
  return same;
}

// The renames that the record `text` decided, when it is whole: its
// checksum holds, each line names the temporary of one of `targets`, and
// each temporary is there as the record names it, or is gone and its
// target holds what it held (renamed already). Else the change was never
// decided: a power cut came before the directory made the record and
// every temporary durable together (and may have kept the one without the
// other), or the record is a stale one whose removal it undid, which must
// not adopt a later change's temporaries.
bool Parse_Record(std::string_view text, const std::string& dir,
                  const std::vector<std::string>& targets, std::vector<T_ENTRY>& entries) {
  const size_t header = sizeof kRecordHeader - 1;
  if (text.size() <= header || text.substr(0, header) != kRecordHeader || text.back() != '\n')
    return false;
  const size_t end = text.rfind('\n', text.size() - 2) + 1;  // the last line
  if (text.substr(end) != kRecordEnd + Hex(Checksum(text.substr(0, end))) + "\n") return false;
  std::string_view lines = text.substr(header, end - header);
  while (!lines.empty()) {
    std::string_view line = lines.substr(0, lines.find('\n'));
    lines.remove_prefix(std::min(lines.size(), line.size() + 1));
    std::string fields[4];  // temporary, target, size, checksum
    for (std::string& field : fields) {
      const size_t blank = std::min(line.find(' '), line.size());
      field = line.substr(0, blank);
      line.remove_prefix(std::min(line.size(), blank + 1));
    }
    const std::string &temporary = fields[0], &target = fields[1], &sum = fields[3];
    if (!line.empty() || temporary.empty() || target.empty() || fields[2].empty() ||
        fields[2].find_first_not_of("0123456789") != std::string::npos)
      return false;
    const uint64_t size = strtoull(fields[2].c_str(), nullptr, 10);
    const std::string target_path = dir + "/" + target;
    bool known = false;
    for (const std::string& t : targets) known = known || t == target_path;
    if (!known || temporary != target + TEMPORARY_SUFFIX) return false;
    const std::string temporary_path = dir + "/" + temporary;
    bool missing = false;
    if (!Matches_Record(temporary_path, O_NOFOLLOW, size, sum, missing) &&
        !(missing && Matches_Record(target_path, 0, size, sum, missing)))
      return false;
    entries.push_back({temporary_path, target_path});
  }
  return true;
}

void Remove_Temporaries(const std::vector<std::string>& targets) {
  for (const std::string& target : targets)
    System_Env().Unlink((target + TEMPORARY_SUFFIX).c_str());
}

}  // namespace

bool Commit_Files(const std::vector<T_FILE_IMAGE>& images, const char* record_path) {
  const std::string record = Nas_Path(record_path);
  std::vector<T_ENTRY> changed;
  std::vector<std::string> made;  // what a failure before the decision removes
  auto undo = [&made]() {
    for (const std::string& path : made) System_Env().Unlink(path.c_str());
    return false;
  };

  T_UNFLUSHED unflushed;
  for (const T_FILE_IMAGE& image : images) {
    const std::string target = Nas_Path(image.m_pszPath);
    T_KEPT kept;
    bool same = false;
    if (!Inspect_Target(target, image.m_strContent, kept, same)) return undo();
    if (same) continue;
    const std::string temporary = target + TEMPORARY_SUFFIX;
    made.push_back(temporary);
    if (!unflushed.Write(temporary, image.m_strContent, kept)) return undo();
    changed.push_back({temporary, target, &image.m_strContent});
  }
  if (changed.empty()) return true;

  // The record may reach the disk before the temporaries it names: until
  // the directory is flushed, a record that finds one missing or not as
  // it names it decides nothing.
  const std::string dir = Dir_Of(record);
  const bool recorded = changed.size() > 1;
  if (recorded) {
    std::string listing = kRecordHeader;
    for (const T_ENTRY& entry : changed)
      listing += Base_Name(entry.m_strTemporary) + " " + Base_Name(entry.m_strTarget) + " " +
                 std::to_string(entry.m_pContent->size()) + " " +
                 Hex(Checksum(*entry.m_pContent)) + "\n";
    listing += kRecordEnd + Hex(Checksum(listing)) + "\n";
    made.push_back(record);
    if (!unflushed.Write(record, listing, T_KEPT())) return undo();
  }
  if (!unflushed.Flush() || (recorded && !Sync_Dir(dir))) return undo();
  // With a record, the change is decided from here: a failure leaves it for
  // the next Finish_Commit to complete, not to undo.
  for (const T_ENTRY& entry : changed)
    if (System_Env().Rename(entry.m_strTemporary.c_str(), entry.m_strTarget.c_str()) != 0)
      return recorded ? false : undo();
  if (!Sync_Dir(dir)) return false;
  // Its removal needs no flush: a record that a power cut brings back
  // names temporaries that are gone, or that it does not match.
  if (recorded) System_Env().Unlink(record.c_str());
  return true;
}

bool Commit_Record_Present(const char* record_path) {
  struct stat st;
  return lstat(Nas_Path(record_path).c_str(), &st) == 0 || errno != ENOENT;
}

T_FINISH Finish_Commit(const char* record_path, const std::vector<const char*>& paths) {
  const std::string record = Nas_Path(record_path);
  std::vector<std::string> targets;
  for (const char* path : paths) targets.push_back(Nas_Path(path));

  const int fd = open(record.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return UNREADABLE;
    Remove_Temporaries(targets);
    return FINISHED;
  }
  std::string text;
  struct stat st;
  const bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Read_Open_File(fd, text) == 0;
  close(fd);
  if (!read) return UNREADABLE;

  const std::string dir = Dir_Of(record);
  std::vector<T_ENTRY> entries;
  if (!Parse_Record(text, dir, targets, entries)) {
    Remove_Temporaries(targets);
    System_Env().Unlink(record.c_str());
    return FINISHED;
  }
  for (const T_ENTRY& entry : entries)
    if (access(entry.m_strTemporary.c_str(), F_OK) == 0 &&
        System_Env().Rename(entry.m_strTemporary.c_str(), entry.m_strTarget.c_str()) != 0)
      return UNFINISHED;
  if (!Sync_Dir(dir)) return UNFINISHED;
  System_Env().Unlink(record.c_str());
  return FINISHED;
}
