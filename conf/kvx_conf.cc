#include "conf/kvx_conf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "conf/app_paths.h"
#include "conf/history.h"
#include "conf/kvx_keys.h"
#include "platform/file_commit.h"
#include "platform/nas/file_lock.h"
#include "platform/nas_files.h"
#include "platform/plain_dir.h"
#include "response/answer_header.h"
#include "response/response.h"
#include "text/require.h"
#include "text/text_codec.h"

namespace {

const char* const kReadPaths[] = {KVX_CONF_PATH, SHARE_CONF_PATH, DBINFO_PATH};
const char* const kWritePaths[] = {KVX_CONF_PATH, SHARE_CONF_PATH, UTF8_PATH};
const size_t kFileCount = 3;
// The first two, KVX.conf and SHARE.conf, are the ones T_CONF_LOCKS holds,
// and the ones both lists share.
const size_t kHeldCount = 2;

bool Is_Empty(const T_DBINFO& dbinfo) {
  return dbinfo.m_strTime.empty() && dbinfo.m_strMusic.empty() && dbinfo.m_strPhoto.empty() &&
         dbinfo.m_strVideo.empty();
}

T_STATUS Conf_Failure() { return T_STATUS::Error(ERROR_CONF_FILES); }

// A record that an earlier change left and this user cannot remove (one of
// root's in the sticky kvx/) stops every change of several files until it
// goes: the answer names it, as nothing else would.
T_STATUS Record_In_The_Way() {
  return T_STATUS::Record_In_The_Way(strrchr(CONF_COMMIT_PATH, '/') + 1);
}

// What a request may do when a decided change cannot be completed (a rename
// fails, a read-only volume): a reader answers from the configuration that
// the change decided, never from a mix of old and new files; whoever writes
// or restarts the media server must not build on a half-made change.
enum T_UNFINISHED { READ_AS_DECIDED, REFUSE_UNFINISHED };

// Completes the change that a killed or powered-off writer decided, or
// deletes what it left undecided. For READ_AS_DECIDED, `decided` gets what
// an unfinished change gives each of kWritePaths. REQUIRES: KVX.conf's and
// SHARE.conf's locks held, which every writer holds for its whole change.
T_STATUS Finish_Pending_Change(T_UNFINISHED rule, T_DECIDED_CONTENT* decided = nullptr) {
  const T_FINISH finish = Finish_Commit(
      CONF_COMMIT_PATH, {kWritePaths, kWritePaths + kFileCount}, decided, HISTORY_DIR);
  if (finish == UNREADABLE || (finish == UNFINISHED && rule == REFUSE_UNFINISHED))
    return Conf_Failure();
  return T_STATUS();
}

// The locks of one read or write, taken in the order of `paths`: KVX.conf
// and SHARE.conf come from `held` when given. Released in the order taken.
class T_STEP_LOCKS {
 public:
  ~T_STEP_LOCKS() {
    for (T_FILE_LOCK& lock : m_aLocks) lock.Release();
  }

  bool Take(const char* const paths[kFileCount], const T_CONF_LOCKS* held) {
    for (size_t i = held ? kHeldCount : 0; i < kFileCount; ++i)
      if (!m_aLocks[i].Take(paths[i])) return false;
    return true;
  }

 private:
  T_FILE_LOCK m_aLocks[kFileCount];
};

// Calls `line` for each line as a reader meets it that tests for the end
// before each read: a file ending in a line feed, like an empty file,
// yields a last empty line. So there is always one line more than there
// are line feeds. The views point into `text`.
template <typename F>
void For_Each_Line(std::string_view text, F line) {
  size_t pos = 0;
  for (size_t nl; (nl = text.find('\n', pos)) != std::string_view::npos; pos = nl + 1)
    line(text.substr(pos, nl - pos));
  line(text.substr(pos));
}

void Parse_Kvx_Conf(std::string_view content, T_SETTINGS& settings) {
  For_Each_Line(content, [&settings](std::string_view line) {
    if (!line.empty() && line[0] == '#') return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = Without_C_Spaces(line.substr(0, eq));
    const std::string_view value = Without_C_Spaces(line.substr(eq + 1));
    // The program writes its keys in order: each then goes at the end of
    // the map in constant time, where a search would cost a log of them.
    if (!key.empty() && !value.empty())
      settings.try_emplace(settings.end(), std::string(key), value);
  });
}

// An empty piece, or one that reads back as no path at all (a lone
// backslash): its folder cannot be listed, so it is not kept either. The
// decoder keeps any first character but a backslash, so only a piece that
// starts with one is decoded here; the listing decodes the rest once.
bool Decodes_To_Nothing(std::string_view stored) {
  return stored.empty() || (stored[0] == '\\' && Unescape_Path(stored).empty());
}

// Each line of SHARE.conf, an empty one included, takes the next piece of
// the folders value. A last piece without its comma is taken once, like
// any other: handing it again to every further line would pair names with
// another folder's path, and make the list grow with lines times value.
// (A template: counting the folders of a listing costs no call a folder.)
template <typename VISIT>
void Walk_Share_Conf(std::string_view content, std::string_view value, const VISIT& visit) {
  size_t rest = 0;  // where the part of the value not yet taken begins
  For_Each_Line(content, [&](std::string_view line) {
    std::string_view piece;
    if (rest <= value.size()) {
      const size_t comma = std::min(value.find(',', rest), value.size());
      piece = value.substr(rest, comma - rest);
      rest = comma + 1;
    }
    T_STORED_FOLDER folder;
    folder.m_svName = Without_C_Spaces(line);
    folder.m_svStored = Without_C_Spaces(piece);
    if (!folder.m_svName.empty() && !Decodes_To_Nothing(folder.m_svStored)) visit(folder);
  });
}

// DBINFO's first four lines as they stand; a missing one is empty.
void Parse_Dbinfo(std::string_view content, T_DBINFO& dbinfo) {
  std::string* const lines[] = {&dbinfo.m_strTime, &dbinfo.m_strMusic, &dbinfo.m_strPhoto,
                                &dbinfo.m_strVideo};
  size_t taken = 0;
  For_Each_Line(content, [&](std::string_view line) {
    if (taken < 4) lines[taken++]->assign(line);
  });
}

void Parse_Files(std::string_view kvx, std::string_view share, std::string_view dbinfo,
                 T_SETTINGS& settings, const T_FOLDER_VISIT& visit, T_DBINFO& dbinfo_lines) {
  Parse_Dbinfo(dbinfo, dbinfo_lines);
  Parse_Kvx_Conf(kvx, settings);
  // After every read the map holds `folders`, empty when the file has none.
  const std::string& value = settings.try_emplace(KVX_KEY_FOLDERS).first->second;
  if (visit) Walk_Share_Conf(share, value, visit);
}

// Parse_Files on bytes it may let go: KVX.conf's go once the map holds
// its values, before the folders are walked from there, so a long folder
// list is not built beside two copies of its value.
void Parse_Read_Files(std::string contents[], T_SETTINGS& settings, const T_FOLDER_VISIT& visit,
                      T_DBINFO& dbinfo_lines) {
  Parse_Dbinfo(contents[2], dbinfo_lines);
  Parse_Kvx_Conf(contents[0], settings);
  std::string().swap(contents[0]);
  const std::string& value = settings.try_emplace(KVX_KEY_FOLDERS).first->second;
  if (visit) Walk_Share_Conf(contents[1], value, visit);
}

// The three files' bytes, read under their locks once a pending change
// is dealt with: KVX.conf's and SHARE.conf's as a decided change that
// cannot be completed makes them, for a reader.
T_STATUS Read_Files(std::string contents[kFileCount], const T_CONF_LOCKS* held,
                    T_UNFINISHED rule) {
  T_STEP_LOCKS locks;
  if (!locks.Take(kReadPaths, held)) return Conf_Failure();
  T_DECIDED_CONTENT decided;
  const T_STATUS finished =
      Finish_Pending_Change(rule, rule == READ_AS_DECIDED ? &decided : nullptr);
  if (!finished.Ok()) return finished;
  for (size_t i = 0; i < kFileCount; ++i) {
    std::optional<std::string> content =
        i < kHeldCount && i < decided.size() && decided[i]
            ? std::move(decided[i])
            : Read_Regular_File(kReadPaths[i], FOLLOW_LINKS);
    if (!content) return Conf_Failure();
    contents[i] = std::move(*content);
  }
  Set_Answer_Entity_Tag(Revision_Tag(contents[0], contents[1]));
  return T_STATUS();
}

// The room a path's stored form takes, told without making it: a comma
// becomes "&comma;", a backslash two, a character beyond ASCII one or two
// "\uXXXX" (at most two more bytes than each of its own). A path of
// ill-formed UTF-8 or with blanks at its ends may take more; the text
// then grows as any does.
size_t Stored_Size_Estimate(std::string_view path) {
  size_t size = path.size();
  for (unsigned char c : path) size += c == ',' ? 6 : c == '\\' ? 1 : c >= 0x80 ? 2 : 0;
  return size;
}

// Keeps every folder, its path decoded.
T_FOLDER_VISIT Keep_In(T_FOLDERS& folders, std::string_view share) {
  size_t lines = 0;
  For_Each_Line(share, [&lines](std::string_view) { ++lines; });
  folders.reserve(lines);
  return [&folders](const T_STORED_FOLDER& folder) {
    folders.emplace_back(folder.m_svName, Unescape_Path(folder.m_svStored));
  };
}

}  // namespace

std::string Revision_Tag(std::string_view kvx, std::string_view share) {
  // Each file's checksum first, so that no two pairs of files make the
  // same bytes.
  return "\"" + Commit_Checksum(Commit_Checksum(kvx) + Commit_Checksum(share)) + "\"";
}

T_STATUS Lock_Kvx_Conf(T_CONF_LOCKS& locks) {
  REQUIRE(!locks.m_lockKvx.Held() && !locks.m_lockShare.Held());
  if (!locks.m_lockKvx.Take(KVX_CONF_PATH) || !locks.m_lockShare.Take(SHARE_CONF_PATH))
    return Conf_Failure();
  return T_STATUS();
}

void Parse_Kvx_Files(std::string_view kvx, std::string_view share, std::string_view dbinfo,
                     T_SETTINGS& settings, T_FOLDERS& folders, T_DBINFO& dbinfo_lines) {
  REQUIRE(settings.empty() && folders.empty() && Is_Empty(dbinfo_lines));
  Parse_Files(kvx, share, dbinfo, settings, Keep_In(folders, share), dbinfo_lines);
}

T_STATUS Walk_Kvx_Conf(T_SETTINGS& settings, const T_FOLDER_VISIT& visit, T_DBINFO& dbinfo) {
  std::string contents[kFileCount];
  T_STATUS status = Read_Files(contents, nullptr, READ_AS_DECIDED);
  if (status.Ok()) Parse_Read_Files(contents, settings, visit, dbinfo);
  return status;
}

T_STATUS Walk_Kvx_Conf(T_SETTINGS& settings, const T_FOLDER_VISIT& visit) {
  T_DBINFO dbinfo;
  return Walk_Kvx_Conf(settings, visit, dbinfo);
}

T_STATUS List_Kvx_Folders(T_SETTINGS& settings, const std::function<void(int64_t count)>& begin,
                          const T_FOLDER_VISIT& visit) {
  std::string contents[kFileCount];
  T_STATUS status = Read_Files(contents, nullptr, READ_AS_DECIDED);
  if (!status.Ok()) return status;
  int64_t count = 0;
  T_DBINFO dbinfo;
  Parse_Files(contents[0], contents[1], contents[2], settings, nullptr, dbinfo);
  const std::string& folders = Setting_Value(settings, KVX_KEY_FOLDERS);
  Walk_Share_Conf(contents[1], folders, [&count](const T_STORED_FOLDER&) { ++count; });
  begin(count);
  Walk_Share_Conf(contents[1], folders, visit);
  return status;
}

T_STATUS Read_Kvx_Conf(T_SETTINGS& settings, T_FOLDERS& folders, T_DBINFO& dbinfo,
                       const T_CONF_LOCKS* held, std::string* revision) {
  REQUIRE(settings.empty() && folders.empty() && Is_Empty(dbinfo));
  std::string contents[kFileCount];
  // What is read here is written back: never a half-made change.
  T_STATUS status = Read_Files(contents, held, REFUSE_UNFINISHED);
  if (!status.Ok()) return status;
  // Before the parse, which lets KVX.conf's bytes go.
  if (revision) *revision = Revision_Tag(contents[0], contents[1]);
  Parse_Read_Files(contents, settings, Keep_In(folders, contents[1]), dbinfo);
  return status;
}

T_STATUS Read_Conf_Files(T_CONF_FILES& files) {
  for (size_t i = 0; i < kFileCount; ++i) {
    std::string content;
    files[i].reset();
    const T_DIR_READ read = Read_File_Or_Absent(kWritePaths[i], content);
    if (read != DIR_READ && read != DIR_ABSENT) return Conf_Failure();
    if (read == DIR_READ) files[i] = std::move(content);
  }
  return T_STATUS();
}

namespace {

T_STATUS Commit_Planned(const std::vector<T_FILE_IMAGE>& images, const T_ADDED_FILES& added,
                        int64_t entry);

// Replaces the files of `images` (of kWritePaths, each at most once) as
// one change, with the history entry of what they replace, the entry's
// kinds those of the change and `mark`'s; then the oldest entries go
// beyond the history's bounds. REQUIRES: every lock of kWritePaths held,
// no change pending.
T_STATUS Commit_With_History(const std::vector<T_FILE_IMAGE>& images, const T_CHANGE_MARK& mark) {
  // A configuration larger than the history may hold is not copied, nor
  // read again for it: its entry numbers the change and keeps nothing.
  uint64_t total = 0;
  for (size_t i = 0; i < kFileCount; ++i) {
    const int64_t size = Size_Of_File(kWritePaths[i]);
    if (size < 0) return Conf_Failure();
    total += static_cast<uint64_t>(size);
  }
  T_ADDED_FILES added;
  std::string entry_text;
  if (total > HISTORY_MAX_BYTES) {
    const int64_t entry = Plan_History_Entry(time(nullptr), 0, mark, nullptr, added, entry_text);
    if (entry == 0) return Conf_Failure();
    return Commit_Planned(images, added, entry);
  }
  T_CONF_FILES before;
  T_STATUS status = Read_Conf_Files(before);
  if (!status.Ok()) return status;
  // What each file holds after the change, as views: a file it leaves
  // alone holds what it held.
  std::string_view old_views[kFileCount], new_views[kFileCount];
  bool same = true;
  for (size_t i = 0; i < kFileCount; ++i) {
    if (before[i]) old_views[i] = new_views[i] = *before[i];
    for (const T_FILE_IMAGE& image : images)
      if (image.m_pszPath == kWritePaths[i]) {
        same = same && before[i] && *before[i] == image.m_strContent;
        new_views[i] = image.m_strContent;
      }
  }
  // Nothing changes: no change, and no entry of one.
  if (same) return T_STATUS();
  const int64_t entry = Plan_History_Entry(time(nullptr), Changed_Kinds(old_views, new_views),
                                           mark, &before, added, entry_text);
  if (entry == 0) return Conf_Failure();
  return Commit_Planned(images, added, entry);
}

// Commits `images` with the history files of `added`, whose entry is
// number `entry`, then prunes.
T_STATUS Commit_Planned(const std::vector<T_FILE_IMAGE>& images, const T_ADDED_FILES& added,
                        int64_t entry) {
  switch (Commit_Files(images, CONF_COMMIT_PATH, &added)) {
    case COMMITTED:
      Set_Answer_Change(entry);
      Prune_History();
      return T_STATUS();
    case RECORD_IN_THE_WAY:
      return Record_In_The_Way();
    default:
      return Conf_Failure();
  }
}

// UTF8 as the writer writes it for `folders`: the folders key, then each
// path as it is (decoded), followed by a comma.
std::string Utf8_Text(const T_FOLDERS& folders) {
  const std::string key = std::string(KVX_KEY_FOLDERS) + " = ";
  size_t size = key.size();
  for (const FolderEntry& folder : folders) size += folder.second.size() + 1;
  std::string utf8;
  utf8.reserve(size);
  utf8 += key;
  for (const FolderEntry& folder : folders) utf8.append(folder.second).push_back(',');
  return utf8;
}

}  // namespace

T_STATUS Write_Kvx_Files(const T_CONF_FILES& files, const T_CHANGE_MARK& mark,
                         const T_CONF_LOCKS* held) {
  REQUIRE(files[CONF_KVX] && files[CONF_SHARE]);
  Drop_Answer_Entity_Tag();
  T_STEP_LOCKS locks;
  if (!locks.Take(kWritePaths, held)) return Conf_Failure();
  T_STATUS status = Finish_Pending_Change(REFUSE_UNFINISHED);
  if (!status.Ok()) return status;
  std::vector<T_FILE_IMAGE> images;
  for (size_t i = 0; i < kFileCount; ++i)
    if (files[i]) images.push_back({kWritePaths[i], *files[i]});
  if (!files[CONF_UTF8]) {
    T_SETTINGS settings;
    T_FOLDERS folders;
    T_DBINFO dbinfo;
    Parse_Kvx_Files(*files[CONF_KVX], *files[CONF_SHARE], "", settings, folders, dbinfo);
    images.push_back({kWritePaths[CONF_UTF8], Utf8_Text(folders)});
  }
  status = Commit_With_History(images, mark);
  if (status.Ok()) Set_Answer_Entity_Tag(Revision_Tag(*files[CONF_KVX], *files[CONF_SHARE]));
  return status;
}

T_STATUS Write_Kvx_Conf(const T_SETTINGS& settings, const T_FOLDERS& folders,
                        const T_CONF_LOCKS* held, const T_CHANGE_MARK& mark) {
  // Whatever happens from here, the answer cannot vouch for the revision
  // read before; only a change made gives it one again.
  Drop_Answer_Entity_Tag();
  T_STEP_LOCKS locks;
  if (!locks.Take(kWritePaths, held)) return Conf_Failure();
  T_STATUS status = Finish_Pending_Change(REFUSE_UNFINISHED);
  if (!status.Ok()) return status;

  // A value may be tens of MB (a long blacklist), a folder list hundreds of
  // thousands of entries: each text is appended in place, into room made
  // once, never copied into a line of its own first.
  const std::string folders_key = std::string(KVX_KEY_FOLDERS) + " = ";
  std::string kvx, share;
  size_t kvx_size = folders_key.size(), share_size = 0;
  for (const auto& entry : settings)
    if (entry.first != KVX_KEY_FOLDERS) kvx_size += entry.first.size() + entry.second.size() + 4;
  for (const FolderEntry& folder : folders) {
    share_size += folder.first.size() + 1;
    kvx_size += Stored_Size_Estimate(folder.second) + 1;
  }
  kvx.reserve(kvx_size);
  share.reserve(share_size);
  for (const auto& entry : settings)
    if (entry.first != KVX_KEY_FOLDERS)
      kvx.append(entry.first).append(" = ").append(entry.second).push_back('\n');
  kvx += folders_key;
  for (const FolderEntry& folder : folders) {
    share.append(folder.first).push_back('\n');
    kvx.append(Escape_Path(folder.second)).push_back(',');
  }

  // Moved in, not copied from an initializer list.
  std::vector<T_FILE_IMAGE> images;
  images.reserve(kFileCount);
  images.push_back({kWritePaths[0], std::move(kvx)});
  images.push_back({kWritePaths[1], std::move(share)});
  images.push_back({kWritePaths[2], Utf8_Text(folders)});
  // What could not be read back must not be written.
  for (const T_FILE_IMAGE& image : images)
    if (image.m_strContent.size() > MAX_READ_FILE_SIZE) return T_STATUS::Error(ERROR_BAD_PARAM);
  const std::string written = Revision_Tag(images[0].m_strContent, images[1].m_strContent);
  status = Commit_With_History(images, mark);
  if (status.Ok()) Set_Answer_Entity_Tag(written);
  return status;
}

T_STATUS Finish_Kvx_Conf_Change() {
  // Without a record nothing is left to complete, and the locks are not
  // needed: whatever change starts meanwhile, the files stay whole.
  if (!Commit_Record_Present(CONF_COMMIT_PATH)) return T_STATUS();
  T_CONF_LOCKS locks;
  T_STATUS status = Lock_Kvx_Conf(locks);
  if (status.Ok()) status = Finish_Pending_Change(REFUSE_UNFINISHED);
  return status;
}
