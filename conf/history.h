// The history of the configuration (HISTORY_DIR): for each change of
// KVX.conf, SHARE.conf and UTF8, the configuration it replaced, so that the
// change can be undone. Written as part of the change itself
// (conf/kvx_conf.h), so an entry exists exactly when its change happened.
//
// Two kinds of file, whose names can never be taken for each other:
// - an entry, named by its number (1 upwards, never reused; 1 to 15
//   decimal digits): the change's time, the kinds it changed, the entry a
//   restore or revert took back, and for each of the three files the copy
//   of the content it replaced with its size (or that there was none),
//   closed by a checksum line of its own;
// - a copy, named by its content's checksum (conf/history_checksum.h) after
//   "sum1-", the checksum's version: each content is kept once, shared by
//   every entry naming it. Version 1 entries name copies by the bare 16
//   hex digits, which may all be decimal: such a name is read as a copy of
//   theirs, never as an entry.
// The entry's first line is its version ("history 2"); a version 1 entry
// ("history 1", no line of what it took back, bare copy names) is read as
// it was written. Numbering and pruning look only at names of their own
// kind; any other name is left alone.
// Everything in the directory is opened relative to it without following
// a link, regular files only, and read at most once up to the size it must
// have: what the web server's user plants there costs a read of its bytes
// and changes nothing outside it.
#ifndef CONF_HISTORY_H_
#define CONF_HISTORY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_commit.h"

// The newest entries kept, and the bytes they may take with their copies
// together; the newest entry is kept whatever its size, so the last change
// can always be undone. No copy is larger than the bytes.
const size_t HISTORY_MAX_ENTRIES = 50;
const uint64_t HISTORY_MAX_BYTES = uint64_t(8) << 20;

// The files of one configuration, in this order.
enum { CONF_KVX, CONF_SHARE, CONF_UTF8, CONF_FILE_COUNT };

// The kinds of change an entry names, as bits, in the order "what" lists
// them.
enum T_CHANGE_KIND : unsigned {
  CHANGED_NAME = 1,
  CHANGED_LANGUAGE = 2,
  CHANGED_RENDERER = 4,
  CHANGED_INTERFACE = 8,
  CHANGED_FOLDERS = 16,
  CHANGED_BLACKLIST = 32,
  CHANGED_BY_RESTORE = 64,
  CHANGED_BY_REVERT = 128,
};
const size_t CHANGE_KIND_COUNT = 8;
// The words of the kinds, in the order of their bits.
extern const char* const CHANGE_KIND_WORDS[CHANGE_KIND_COUNT];

// The three files' bytes, one absent as nullopt.
typedef std::optional<std::string> T_CONF_FILES[CONF_FILE_COUNT];

// The kinds of change between two configurations: each setting compared by
// its KVX.conf value (the first line of its key), the folders also by
// SHARE.conf and UTF8 (an absent file as an empty one). Reads nothing but
// its inputs.
unsigned Changed_Kinds(const std::string_view before[CONF_FILE_COUNT],
                       const std::string_view after[CONF_FILE_COUNT]);

// What a change says of itself beyond what its files show: the kinds it
// adds (CHANGED_BY_RESTORE, CHANGED_BY_REVERT) and the entry it took back
// (0: none).
struct T_CHANGE_MARK {
  unsigned m_nKinds = 0;
  int64_t m_nOf = 0;
};

// One whole entry as read.
struct T_HISTORY_ENTRY {
  int64_t m_nId = 0;
  int64_t m_nTime = 0;
  unsigned m_nWhat = 0;
  int64_t m_nOf = 0;  // the entry a restore or revert took back, or 0
  bool m_abPresent[CONF_FILE_COUNT] = {};
  // Not copied: the configuration was larger than the history may hold
  // (its entry still numbers the change; restoring it answers that it is
  // damaged).
  bool m_abNotKept[CONF_FILE_COUNT] = {};
  std::string m_astrCopy[CONF_FILE_COUNT];  // the copy's name, when present
  uint64_t m_anSize[CONF_FILE_COUNT] = {};
  uint64_t m_nBytes = 0;  // the entry file's own size
};

// The entry that `text` holds when it is whole (of either version), its
// members but m_nId; false for anything else. Reads nothing but `text`.
bool Parse_History_Entry(std::string_view text, T_HISTORY_ENTRY& entry);

// The text of `entry` in the current version, which Parse_History_Entry
// reads back as it. REQUIRES: its copy names of the current kind, its
// kinds and numbers as Parse_History_Entry gives them.
std::string History_Entry_Text(const T_HISTORY_ENTRY& entry);

// The files a change makes in the history beside its targets: the entry
// of a change at `now` of the kinds `what` and the mark `mark` that
// replaces `before`, and the copies of its contents the history lacks;
// with `before` null, an entry that keeps none of them. Views into
// `before` and into `entry_text`, which must outlive `added`. The entry's
// number, or 0 when the history directory cannot be made or looked at.
// REQUIRES: the configuration's locks held, no change pending.
int64_t Plan_History_Entry(int64_t now, unsigned what, const T_CHANGE_MARK& mark,
                           const T_CONF_FILES* before, T_ADDED_FILES& added,
                           std::string& entry_text);

// Removes the whole entries that List_History leaves out, oldest first,
// then the copies no kept entry names. Any entry may go at any moment,
// oldest first, so a failure here harms nothing.
// REQUIRES: the configuration's locks held, no change pending.
void Prune_History();

// The kept entries, newest first: the newest HISTORY_MAX_ENTRIES within
// HISTORY_MAX_BYTES with their copies (the newest whatever its size), as
// pruning leaves them, also when pruning did not run after a change. False
// when the directory is there but cannot be read.
bool List_History(std::vector<T_HISTORY_ENTRY>& entries);

enum T_HISTORY_READ {
  HISTORY_READ,     // every file the entry names read, its checksum as named
  HISTORY_DAMAGED,  // a copy missing, of another size or checksum, not a
                    // regular file, larger than the history holds, or not
                    // kept; or no KVX.conf or SHARE.conf
  HISTORY_UNREADABLE,  // a copy could not be read (a disk error, say)
};

// The configuration entry `entry` holds, read from its copies.
T_HISTORY_READ Read_History_Files(const T_HISTORY_ENTRY& entry, T_CONF_FILES& files);

#endif  // CONF_HISTORY_H_
