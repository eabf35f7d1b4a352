#include "conf/history.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <set>
#include <unordered_set>

#include "conf/app_paths.h"
#include "conf/history_checksum.h"
#include "conf/kvx_keys.h"
#include "platform/nas_files.h"
#include "platform/plain_dir.h"

const char* const CHANGE_KIND_WORDS[CHANGE_KIND_COUNT] = {
    "name", "language", "renderer", "interface", "folders", "blacklist", "restore", "revert"};

namespace {

// The first line of an entry of each version; this program writes the
// last.
const char kVersion1[] = "history 1\n";
const char kVersion2[] = "history 2\n";
const char kEntryEnd[] = "end ";
const char* const kFileNames[CONF_FILE_COUNT] = {"KVX.conf", "SHARE.conf", "UTF8"};
// In place of a copy's name: no such file, or a content not kept.
const char kAbsent[] = "-";
const char kNotKept[] = "+";
// Before the checksum in a copy's name: its version.
const char kCopyPrefix[] = "sum1-";
const size_t kCopyPrefixSize = sizeof kCopyPrefix - 1;

// A whole entry is a few short lines: a larger file is none, and is not
// read.
const uint64_t kMaxEntrySize = 1024;
// The largest entry number, of 15 digits (Is_Entry_Name).
const int64_t kMaxId = INT64_C(999999999999999);

// The settings a kind is told by, in the order of the kinds' bits.
const struct {
  unsigned m_nKind;
  const char* m_pszKey;
} kKindKeys[] = {
    {CHANGED_NAME, KVX_KEY_SERVER_NAME},
    {CHANGED_LANGUAGE, KVX_KEY_LANGUAGE},
    {CHANGED_RENDERER, KVX_KEY_RENDERER_FORCE_DEFAULT},
    {CHANGED_INTERFACE, KVX_KEY_NETWORK_INTERFACE},
    {CHANGED_INTERFACE, KVX_KEY_AUTO_SELECT_INTERFACE},
    {CHANGED_FOLDERS, KVX_KEY_FOLDERS},
    {CHANGED_BLACKLIST, KVX_KEY_IP_FILTER},
};
const size_t kKeyCount = sizeof kKindKeys / sizeof kKindKeys[0];

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The values of kKindKeys in KVX.conf's text, as the reader takes them
// (the first line of a key with a value wins), as views into it.
void Kind_Values(std::string_view kvx, std::string_view values[kKeyCount]) {
  bool found[kKeyCount] = {};
  size_t pos = 0;
  while (pos <= kvx.size()) {
    const size_t nl = std::min(kvx.find('\n', pos), kvx.size());
    const std::string_view line = kvx.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (value.empty()) continue;
    for (size_t i = 0; i < kKeyCount; ++i)
      if (!found[i] && key == kKindKeys[i].m_pszKey) {
        found[i] = true;
        values[i] = value;
      }
  }
}

// An entry's name: its number, without leading zeros, in at most 15
// digits, so never the 16 of a copy that version 1 named.
bool Is_Entry_Name(const std::string& name) {
  return !name.empty() && name.size() <= 15 && name[0] != '0' &&
         name.find_first_not_of("0123456789") == std::string::npos;
}

bool Is_Hex_Sum(std::string_view text) {
  return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A copy's name as version 1 wrote it: the bare checksum.
bool Is_Old_Copy_Name(std::string_view name) { return Is_Hex_Sum(name); }

bool Is_New_Copy_Name(std::string_view name) {
  return name.substr(0, kCopyPrefixSize) == kCopyPrefix && Is_Hex_Sum(name.substr(kCopyPrefixSize));
}

bool Is_Copy_Name(const std::string& name) {
  return Is_Old_Copy_Name(name) || Is_New_Copy_Name(name);
}

// The checksum a copy's name gives its content.
std::string_view Sum_Of_Copy(std::string_view name) {
  return Is_New_Copy_Name(name) ? name.substr(kCopyPrefixSize) : name;
}

bool Parse_Number(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos)
    return false;
  value = strtoll(std::string(text).c_str(), nullptr, 10);
  return true;
}

// The whole entries among `names` of the open directory, newest first.
// False when an entry cannot be read: what it names cannot be told then,
// and nothing may be pruned.
bool Whole_Entries(const T_PLAIN_DIR& dir, const std::vector<std::string>& names,
                   std::vector<T_HISTORY_ENTRY>& entries) {
  std::vector<int64_t> ids;
  for (const std::string& name : names)
    if (Is_Entry_Name(name)) ids.push_back(strtoll(name.c_str(), nullptr, 10));
  std::sort(ids.rbegin(), ids.rend());
  std::string text;
  for (int64_t id : ids) {
    T_HISTORY_ENTRY entry;
    const T_DIR_READ read = dir.Read(std::to_string(id), kMaxEntrySize, false, text);
    if (read == DIR_FAILED) return false;
    if (read != DIR_READ || !Parse_History_Entry(text, entry)) continue;
    entry.m_nId = id;
    entries.push_back(std::move(entry));
  }
  return true;
}

// The names of copies that kept entries name: views into the entries.
typedef std::unordered_set<std::string_view> T_COPY_NAMES;

// How many of `entries` (newest first) the history keeps: the newest
// HISTORY_MAX_ENTRIES within HISTORY_MAX_BYTES with the copies they name,
// each copy counted once; the newest whatever its size. `named` gets the
// copies the kept ones name.
size_t Kept_Count(const std::vector<T_HISTORY_ENTRY>& entries, T_COPY_NAMES& named) {
  uint64_t bytes = 0;
  size_t kept = 0;
  for (; kept < entries.size(); ++kept) {
    const T_HISTORY_ENTRY& entry = entries[kept];
    uint64_t more = entry.m_nBytes;
    // A size beyond the bound counts as just beyond it: no sum overflows.
    for (size_t i = 0; i < CONF_FILE_COUNT; ++i)
      if (entry.m_abPresent[i] && !named.count(entry.m_astrCopy[i]))
        more += std::min(entry.m_anSize[i], HISTORY_MAX_BYTES + 1);
    if (kept > 0 && (kept == HISTORY_MAX_ENTRIES || bytes + more > HISTORY_MAX_BYTES)) break;
    bytes += more;
    for (size_t i = 0; i < CONF_FILE_COUNT; ++i)
      if (entry.m_abPresent[i]) named.insert(entry.m_astrCopy[i]);
  }
  return kept;
}

// The number of the next entry: one above every entry's name there, whole
// or not, so that no number is given twice while its entry stands. Only a
// name planted at the top of the range leaves no room above it: then the
// first number above the newest whole entry that no name takes. 0 when
// there is none, or the entries cannot be read.
int64_t Next_Id(const T_PLAIN_DIR& dir, const std::vector<std::string>& names) {
  int64_t last = 0;
  for (const std::string& name : names)
    if (Is_Entry_Name(name)) last = std::max<int64_t>(last, strtoll(name.c_str(), nullptr, 10));
  if (last < kMaxId) return last + 1;
  std::vector<T_HISTORY_ENTRY> entries;
  if (!Whole_Entries(dir, names, entries)) return 0;
  const std::set<std::string> taken(names.begin(), names.end());
  for (int64_t id = entries.empty() ? 1 : entries.front().m_nId + 1; id <= kMaxId; ++id)
    if (!taken.count(std::to_string(id))) return id;
  return 0;
}

}  // namespace

unsigned Changed_Kinds(const std::string_view before[CONF_FILE_COUNT],
                       const std::string_view after[CONF_FILE_COUNT]) {
  std::string_view old_values[kKeyCount], new_values[kKeyCount];
  Kind_Values(before[CONF_KVX], old_values);
  Kind_Values(after[CONF_KVX], new_values);
  unsigned kinds = 0;
  for (size_t i = 0; i < kKeyCount; ++i)
    if (old_values[i] != new_values[i]) kinds |= kKindKeys[i].m_nKind;
  if (before[CONF_SHARE] != after[CONF_SHARE] || before[CONF_UTF8] != after[CONF_UTF8])
    kinds |= CHANGED_FOLDERS;
  return kinds;
}

bool Parse_History_Entry(std::string_view text, T_HISTORY_ENTRY& entry) {
  entry = T_HISTORY_ENTRY();
  const size_t header = sizeof kVersion1 - 1;
  if (text.size() <= header || text.back() != '\n') return false;
  const bool version1 = text.substr(0, header) == kVersion1;
  if (!version1 && text.substr(0, header) != kVersion2) return false;
  const size_t end = text.rfind('\n', text.size() - 2) + 1;
  if (text.substr(end) != kEntryEnd + History_Checksum_1(text.substr(0, end)) + "\n")
    return false;
  std::vector<std::string_view> lines;
  for (size_t pos = header; pos < end;) {
    const size_t nl = text.find('\n', pos);
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  // Version 2 names the entry a restore or revert took back on a line of
  // its own after "what".
  const size_t of = !version1 && lines.size() == 3 + CONF_FILE_COUNT ? 1 : 0;
  if (lines.size() != 2 + of + CONF_FILE_COUNT || lines[0].substr(0, 5) != "time " ||
      !Parse_Number(lines[0].substr(5), entry.m_nTime) || lines[1].substr(0, 4) != "what")
    return false;
  if (of && (lines[2].substr(0, 3) != "of " || !Parse_Number(lines[2].substr(3), entry.m_nOf) ||
             entry.m_nOf < 1 || entry.m_nOf > kMaxId))
    return false;
  std::string_view words = lines[1].substr(4);
  while (!words.empty()) {
    if (words[0] != ' ') return false;
    words.remove_prefix(1);
    const std::string_view word = words.substr(0, words.find(' '));
    words.remove_prefix(word.size());
    size_t bit = 0;
    while (bit < CHANGE_KIND_COUNT && word != CHANGE_KIND_WORDS[bit]) ++bit;
    if (bit == CHANGE_KIND_COUNT) return false;
    entry.m_nWhat |= 1u << bit;
  }
  for (size_t i = 0; i < CONF_FILE_COUNT; ++i) {
    const std::string prefix = std::string("file ") + kFileNames[i] + " ";
    std::string_view line = lines[2 + of + i];
    if (line.substr(0, prefix.size()) != prefix) return false;
    line.remove_prefix(prefix.size());
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    const std::string_view copy = line.substr(0, blank);
    int64_t size = 0;
    if (!Parse_Number(line.substr(blank + 1), size)) return false;
    entry.m_abNotKept[i] = copy == kNotKept;
    entry.m_abPresent[i] = copy != kAbsent && !entry.m_abNotKept[i];
    if (entry.m_abPresent[i] && !(version1 ? Is_Old_Copy_Name(copy) : Is_New_Copy_Name(copy)))
      return false;
    if (entry.m_abPresent[i]) entry.m_astrCopy[i] = copy;
    entry.m_anSize[i] = static_cast<uint64_t>(size);
  }
  entry.m_nBytes = text.size();
  return true;
}

std::string History_Entry_Text(const T_HISTORY_ENTRY& entry) {
  std::string text = kVersion2;
  text += "time " + std::to_string(entry.m_nTime) + "\nwhat";
  for (size_t bit = 0; bit < CHANGE_KIND_COUNT; ++bit)
    if (entry.m_nWhat & (1u << bit)) text += std::string(" ") + CHANGE_KIND_WORDS[bit];
  text += "\n";
  if (entry.m_nOf > 0) text += "of " + std::to_string(entry.m_nOf) + "\n";
  for (size_t i = 0; i < CONF_FILE_COUNT; ++i) {
    text += std::string("file ") + kFileNames[i] + " ";
    text += entry.m_abPresent[i] ? entry.m_astrCopy[i]
                                 : std::string(entry.m_abNotKept[i] ? kNotKept : kAbsent);
    text += " " + std::to_string(entry.m_anSize[i]) + "\n";
  }
  return text + kEntryEnd + History_Checksum_1(text) + "\n";
}

int64_t Plan_History_Entry(int64_t now, unsigned what, const T_CHANGE_MARK& mark,
                           const T_CONF_FILES* before, T_ADDED_FILES& added,
                           std::string& entry_text) {
  if (!Make_Plain_Dir(HISTORY_DIR, KVX_CONF_PATH)) return 0;
  const T_PLAIN_DIR dir(HISTORY_DIR);
  std::vector<std::string> names;
  if (!dir.Is_Open() || !dir.Names(names)) return 0;
  const int64_t id = Next_Id(dir, names);
  if (id == 0) return 0;
  T_HISTORY_ENTRY entry;
  entry.m_nTime = now;
  entry.m_nWhat = what | mark.m_nKinds;
  entry.m_nOf = mark.m_nOf;
  added.m_pszDir = HISTORY_DIR;
  added.m_vFiles.clear();
  for (size_t i = 0; i < CONF_FILE_COUNT; ++i) {
    entry.m_abNotKept[i] = !before;
    const std::optional<std::string>* file = before ? &(*before)[i] : nullptr;
    if (!file || !*file) continue;
    const std::string copy = kCopyPrefix + History_Checksum_1(**file);
    entry.m_abPresent[i] = true;
    entry.m_astrCopy[i] = copy;
    entry.m_anSize[i] = (*file)->size();
    bool planned = false;
    for (const auto& made : added.m_vFiles) planned = planned || made.first == copy;
    if (planned || dir.Size_Of(copy) == static_cast<int64_t>((*file)->size())) continue;
    added.m_vFiles.emplace_back(copy, **file);
  }
  entry_text = History_Entry_Text(entry);
  added.m_vFiles.emplace_back(std::to_string(id), entry_text);
  return id;
}

void Prune_History() {
  const T_PLAIN_DIR dir(HISTORY_DIR);
  std::vector<std::string> names;
  std::vector<T_HISTORY_ENTRY> entries;
  if (!dir.Is_Open() || !dir.Names(names) || !Whole_Entries(dir, names, entries)) return;
  T_COPY_NAMES named;
  const size_t kept = Kept_Count(entries, named);
  // The oldest first: whatever stops this half way leaves the newest.
  for (size_t at = entries.size(); at > kept; --at)
    dir.Remove(std::to_string(entries[at - 1].m_nId));
  for (const std::string& name : names)
    if (Is_Copy_Name(name) && !named.count(name)) dir.Remove(name);
}

bool List_History(std::vector<T_HISTORY_ENTRY>& entries) {
  const T_PLAIN_DIR dir(HISTORY_DIR);
  if (!dir.Is_Open()) return dir.Is_Absent();
  std::vector<std::string> names;
  if (!dir.Names(names) || !Whole_Entries(dir, names, entries)) return false;
  T_COPY_NAMES named;
  entries.resize(Kept_Count(entries, named));
  return true;
}

T_HISTORY_READ Read_History_Files(const T_HISTORY_ENTRY& entry, T_CONF_FILES& files) {
  for (size_t i = 0; i < CONF_FILE_COUNT; ++i) {
    files[i].reset();
    // No copy is larger than the history may hold: one said to be is not
    // read.
    if (entry.m_abNotKept[i] || (!entry.m_abPresent[i] && i != CONF_UTF8) ||
        (entry.m_abPresent[i] && entry.m_anSize[i] > HISTORY_MAX_BYTES))
      return HISTORY_DAMAGED;
  }
  const T_PLAIN_DIR dir(HISTORY_DIR);
  if (!dir.Is_Open()) return dir.Is_Absent() ? HISTORY_DAMAGED : HISTORY_UNREADABLE;
  for (size_t i = 0; i < CONF_FILE_COUNT; ++i) {
    if (!entry.m_abPresent[i]) continue;
    std::string content;
    switch (dir.Read(entry.m_astrCopy[i], entry.m_anSize[i], true, content)) {
      case DIR_READ:
        break;
      case DIR_FAILED:
        return HISTORY_UNREADABLE;
      default:
        return HISTORY_DAMAGED;
    }
    if (History_Checksum_1(content) != Sum_Of_Copy(entry.m_astrCopy[i])) return HISTORY_DAMAGED;
    files[i] = std::move(content);
  }
  return HISTORY_READ;
}
