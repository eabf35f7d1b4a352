// The history of the configuration (HISTORY_DIR): for each change of
// KVX.conf, SHARE.conf and UTF8, the configuration it replaced, so that the
// change can be undone. An entry is a file named by its number (1 upwards,
// never reused) holding the change's time, the kinds it changed and, for
// each of the three files, the checksum and size of the content it
// replaced (or that there was none), closed by a checksum line of its
// own. Each content is kept once, as a copy named by its checksum, which
// every entry naming it shares. Written as part of the change itself
// (conf/kvx_conf.h), so an entry exists exactly when its change happened.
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
// can always be undone.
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
};
// The words of the kinds, in the order of their bits.
extern const char* const CHANGE_KIND_WORDS[7];

// The three files' bytes, one absent as nullopt.
typedef std::optional<std::string> T_CONF_FILES[CONF_FILE_COUNT];

// The kinds of change between two configurations: each setting compared by
// its KVX.conf value (the first line of its key), the folders also by
// SHARE.conf and UTF8 (an absent file as an empty one). Reads nothing but
// its inputs.
unsigned Changed_Kinds(const std::string_view before[CONF_FILE_COUNT],
                       const std::string_view after[CONF_FILE_COUNT]);

// The marker of a file whose content an entry does not keep: a
// configuration larger than the history may hold is not copied (its entry
// still numbers the change; restoring it answers that it is damaged).
extern const char HISTORY_NOT_KEPT[];

// One whole entry as read.
struct T_HISTORY_ENTRY {
  int64_t m_nId = 0;
  int64_t m_nTime = 0;
  unsigned m_nWhat = 0;
  bool m_abPresent[CONF_FILE_COUNT] = {};
  bool m_abNotKept[CONF_FILE_COUNT] = {};
  std::string m_astrSum[CONF_FILE_COUNT];
  uint64_t m_anSize[CONF_FILE_COUNT] = {};
  uint64_t m_nBytes = 0;  // the entry file's own size
};

// The files a change makes in the history beside its targets: the entry
// of a change at `now` of the kinds `what` that replaces `before`, and the
// copies of its contents the history lacks; with `before` null, an entry
// that keeps none of them (HISTORY_NOT_KEPT). Views into `before` and into
// `entry_text`, which must outlive `added`. False when the history
// directory cannot be made or looked at.
// REQUIRES: the configuration's locks held, no change pending.
bool Plan_History_Entry(int64_t now, unsigned what, const T_CONF_FILES* before,
                        T_ADDED_FILES& added, std::string& entry_text);

// Removes the oldest entries beyond HISTORY_MAX_ENTRIES and
// HISTORY_MAX_BYTES, then the copies no kept entry names. Any entry may go
// at any moment, oldest first, so a failure here harms nothing.
// REQUIRES: the configuration's locks held, no change pending.
void Prune_History();

// The whole entries, newest first. False when the directory is there but
// cannot be read.
bool List_History(std::vector<T_HISTORY_ENTRY>& entries);

enum T_HISTORY_READ {
  HISTORY_READ,     // every file the entry names read, its checksum as named
  HISTORY_DAMAGED,  // a copy missing, of another size or checksum, or not a
                    // regular file
  HISTORY_UNREADABLE,  // a copy could not be read (a disk error, say)
};

// The configuration entry `entry` holds, read from its copies.
T_HISTORY_READ Read_History_Files(const T_HISTORY_ENTRY& entry, T_CONF_FILES& files);

#endif  // CONF_HISTORY_H_
