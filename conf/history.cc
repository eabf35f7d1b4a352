#include "conf/history.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <map>
#include <set>

#include "conf/app_paths.h"
#include "conf/kvx_keys.h"
#include "platform/nas_files.h"
#include "platform/plain_dir.h"

const char* const CHANGE_KIND_WORDS[7] = {"name",    "language",  "renderer", "interface",
                                          "folders", "blacklist", "restore"};

namespace {

const char kEntryHeader[] = "history 1\n";
const char kEntryEnd[] = "end ";
const char* const kFileNames[CONF_FILE_COUNT] = {"KVX.conf", "SHARE.conf", "UTF8"};
const char kAbsent[] = "-";
}  // namespace

const char HISTORY_NOT_KEPT[] = "+";

namespace {
// A whole entry is a few short lines: a larger file is none, and is not
// read.
const uint64_t kMaxEntrySize = 1024;
// The largest entry number: its name stays a plain decimal of int64.
const int64_t kMaxId = INT64_C(999999999999999999);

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

bool Is_Id_Name(const std::string& name) {
  return !name.empty() && name.size() <= 18 && name[0] != '0' &&
         name.find_first_not_of("0123456789") == std::string::npos;
}

bool Is_Copy_Name(const std::string& name) {
  return name.size() == 16 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string Entry_Text(int64_t now, unsigned what, const T_CONF_FILES* before) {
  std::string text = kEntryHeader;
  text += "time " + std::to_string(now) + "\nwhat";
  for (size_t bit = 0; bit < 7; ++bit)
    if (what & (1u << bit)) text += std::string(" ") + CHANGE_KIND_WORDS[bit];
  text += "\n";
  for (size_t i = 0; i < CONF_FILE_COUNT; ++i) {
    text += std::string("file ") + kFileNames[i] + " ";
    if (!before)
      text += std::string(HISTORY_NOT_KEPT) + " 0";
    else if ((*before)[i])
      text += Commit_Checksum(*(*before)[i]) + " " + std::to_string((*before)[i]->size());
    else
      text += std::string(kAbsent) + " 0";
    text += "\n";
  }
  return text + kEntryEnd + Commit_Checksum(text) + "\n";
}

bool Parse_Number(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos)
    return false;
  value = strtoll(std::string(text).c_str(), nullptr, 10);
  return true;
}

// The entry of `text` when it is whole: its header, the lines in order, and
// the end line with the checksum of all before it.
bool Parse_Entry(std::string_view text, T_HISTORY_ENTRY& entry) {
  const size_t header = sizeof kEntryHeader - 1;
  if (text.size() <= header || text.substr(0, header) != kEntryHeader || text.back() != '\n')
    return false;
  const size_t end = text.rfind('\n', text.size() - 2) + 1;
  if (text.substr(end) != kEntryEnd + Commit_Checksum(text.substr(0, end)) + "\n") return false;
  std::vector<std::string_view> lines;
  for (size_t pos = header; pos < end;) {
    const size_t nl = text.find('\n', pos);
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  if (lines.size() != 2 + CONF_FILE_COUNT || lines[0].substr(0, 5) != "time " ||
      !Parse_Number(lines[0].substr(5), entry.m_nTime) || lines[1].substr(0, 4) != "what")
    return false;
  std::string_view words = lines[1].substr(4);
  while (!words.empty()) {
    if (words[0] != ' ') return false;
    words.remove_prefix(1);
    const std::string_view word = words.substr(0, words.find(' '));
    words.remove_prefix(word.size());
    size_t bit = 0;
    while (bit < 7 && word != CHANGE_KIND_WORDS[bit]) ++bit;
    if (bit == 7) return false;
    entry.m_nWhat |= 1u << bit;
  }
  for (size_t i = 0; i < CONF_FILE_COUNT; ++i) {
    const std::string prefix = std::string("file ") + kFileNames[i] + " ";
    std::string_view line = lines[2 + i];
    if (line.substr(0, prefix.size()) != prefix) return false;
    line.remove_prefix(prefix.size());
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    const std::string sum(line.substr(0, blank));
    int64_t size = 0;
    if (!Parse_Number(line.substr(blank + 1), size) ||
        static_cast<uint64_t>(size) > MAX_READ_FILE_SIZE)
      return false;
    entry.m_abNotKept[i] = sum == HISTORY_NOT_KEPT;
    entry.m_abPresent[i] = sum != kAbsent && !entry.m_abNotKept[i];
    if (entry.m_abPresent[i] && !Is_Copy_Name(sum)) return false;
    entry.m_astrSum[i] = entry.m_abPresent[i] ? sum : std::string();
    entry.m_anSize[i] = static_cast<uint64_t>(size);
  }
  entry.m_nBytes = text.size();
  return true;
}

// Every whole entry of the open directory, newest first; `names` gets
// every name in it. False when it cannot be listed, or an entry cannot be
// read: what it names cannot be told then, and nothing may be pruned.
bool Whole_Entries(const T_PLAIN_DIR& dir, std::vector<std::string>& names,
                   std::vector<T_HISTORY_ENTRY>& entries) {
  if (!dir.Names(names)) return false;
  std::vector<int64_t> ids;
  for (const std::string& name : names)
    if (Is_Id_Name(name)) ids.push_back(strtoll(name.c_str(), nullptr, 10));
  std::sort(ids.rbegin(), ids.rend());
  std::string text;
  for (int64_t id : ids) {
    T_HISTORY_ENTRY entry;
    const T_DIR_READ read = dir.Read(std::to_string(id), kMaxEntrySize, false, text);
    if (read == DIR_FAILED) return false;
    if (read != DIR_READ || !Parse_Entry(text, entry)) continue;
    entry.m_nId = id;
    entries.push_back(std::move(entry));
  }
  return true;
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

bool Plan_History_Entry(int64_t now, unsigned what, const T_CONF_FILES* before,
                        T_ADDED_FILES& added, std::string& entry_text) {
  if (!Make_Plain_Dir(HISTORY_DIR, KVX_CONF_PATH)) return false;
  const T_PLAIN_DIR dir(HISTORY_DIR);
  std::vector<std::string> names;
  if (!dir.Is_Open() || !dir.Names(names)) return false;
  // Numbered after every name there, whole entry or not, so that no number
  // is ever given twice while its entry stands.
  int64_t last = 0;
  for (const std::string& name : names)
    if (Is_Id_Name(name)) last = std::max<int64_t>(last, strtoll(name.c_str(), nullptr, 10));
  if (last >= kMaxId) return false;
  added.m_pszDir = HISTORY_DIR;
  added.m_vFiles.clear();
  for (size_t i = 0; before && i < CONF_FILE_COUNT; ++i) {
    const std::optional<std::string>& file = (*before)[i];
    if (!file) continue;
    const std::string copy = Commit_Checksum(*file);
    bool planned = false;
    for (const auto& made : added.m_vFiles) planned = planned || made.first == copy;
    if (planned || dir.Size_Of(copy) == static_cast<int64_t>(file->size())) continue;
    added.m_vFiles.emplace_back(copy, *file);
  }
  entry_text = Entry_Text(now, what, before);
  added.m_vFiles.emplace_back(std::to_string(last + 1), entry_text);
  return true;
}

void Prune_History() {
  const T_PLAIN_DIR dir(HISTORY_DIR);
  std::vector<std::string> names;
  std::vector<T_HISTORY_ENTRY> entries;
  if (!dir.Is_Open() || !Whole_Entries(dir, names, entries)) return;
  std::set<std::string> named;
  uint64_t bytes = 0;
  size_t kept = 0;
  for (; kept < entries.size(); ++kept) {
    const T_HISTORY_ENTRY& entry = entries[kept];
    uint64_t more = entry.m_nBytes;
    for (size_t i = 0; i < CONF_FILE_COUNT; ++i)
      if (entry.m_abPresent[i] && !named.count(entry.m_astrSum[i])) more += entry.m_anSize[i];
    if (kept > 0 && (kept == HISTORY_MAX_ENTRIES || bytes + more > HISTORY_MAX_BYTES)) break;
    bytes += more;
    for (size_t i = 0; i < CONF_FILE_COUNT; ++i)
      if (entry.m_abPresent[i]) named.insert(entry.m_astrSum[i]);
  }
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
  return Whole_Entries(dir, names, entries);
}

T_HISTORY_READ Read_History_Files(const T_HISTORY_ENTRY& entry, T_CONF_FILES& files) {
  const T_PLAIN_DIR dir(HISTORY_DIR);
  if (!dir.Is_Open()) return dir.Is_Absent() ? HISTORY_DAMAGED : HISTORY_UNREADABLE;
  for (size_t i = 0; i < CONF_FILE_COUNT; ++i) {
    files[i].reset();
    if (entry.m_abNotKept[i]) return HISTORY_DAMAGED;
    if (!entry.m_abPresent[i]) continue;
    std::string content;
    switch (dir.Read(entry.m_astrSum[i], entry.m_anSize[i], true, content)) {
      case DIR_READ:
        break;
      case DIR_FAILED:
        return HISTORY_UNREADABLE;
      default:
        return HISTORY_DAMAGED;
    }
    if (Commit_Checksum(content) != entry.m_astrSum[i]) return HISTORY_DAMAGED;
    files[i] = std::move(content);
  }
  return HISTORY_READ;
}
