// The media server's configuration files (KVX.conf, SHARE.conf, DBINFO and
// UTF8 in the app's kvx directory): reading them under their locks, and
// writing them back as one change. Failures come back as a status (5006 "Can't
// open configure files"), with every lock taken for the step released.
#ifndef CONF_KVX_CONF_H_
#define CONF_KVX_CONF_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conf/history.h"
#include "platform/nas/file_lock.h"
#include "response/status.h"

// KVX.conf's entries, by key in byte order.
typedef std::map<std::string, std::string> T_SETTINGS;
// One shared folder: its name and its absolute path (decoded).
typedef std::pair<std::string, std::string> FolderEntry;
// The shared folders in the order of SHARE.conf. A vector, not a linked
// list: one allocation fewer per folder, and no edit keeps an iterator
// across an insertion.
typedef std::vector<FolderEntry> T_FOLDERS;

// DBINFO's four lines as they stand (a missing one empty): the start of the
// last library scan, in seconds since the epoch, and the library's counts.
struct T_DBINFO {
  std::string m_strTime;
  std::string m_strMusic;
  std::string m_strPhoto;
  std::string m_strVideo;
};

// The locks of KVX.conf and SHARE.conf, held by a caller that reads, edits
// and writes back as one step ("set") and handed to the reader and the
// writer, which then take only their third file's lock. Released in the
// order taken, KVX.conf's first.
class T_CONF_LOCKS {
 public:
  T_CONF_LOCKS() = default;
  ~T_CONF_LOCKS() {
    m_lockKvx.Release();
    m_lockShare.Release();
  }
  T_CONF_LOCKS(const T_CONF_LOCKS&) = delete;
  T_CONF_LOCKS& operator=(const T_CONF_LOCKS&) = delete;

  T_FILE_LOCK m_lockKvx;
  T_FILE_LOCK m_lockShare;
};

// Takes the locks of KVX.conf and SHARE.conf, in that order; when one
// cannot be had, takes no further one and fails (what was taken is released
// with `locks`). REQUIRES: neither held.
T_STATUS Lock_Kvx_Conf(T_CONF_LOCKS& locks);

// The configuration's revision: what every read below and every write
// stamps on the answer as its ETag, and what a change compares with the
// caller's If-Match. It is the entity tag "REV", REV 16 lower-case hex
// digits of a checksum of the bytes of KVX.conf and SHARE.conf that the
// answer comes from (the files as read under their locks, or as the change
// that a record decided gives them), so equal files have the same revision
// whoever wrote them, and any change of either file gives another.
std::string Revision_Tag(std::string_view kvx, std::string_view share);

// Reads KVX.conf, SHARE.conf and DBINFO under their locks (KVX.conf's and
// SHARE.conf's from `held` when given) into the settings map, the folder
// list and DBINFO's lines, for a step that writes back what it read: a
// change that a killed writer decided is completed first, and one that
// cannot be (a read-only volume) fails it with 5006, as does a record whose
// decision cannot be told (a file it names cannot be read). Each file must
// be a regular one, and is opened without waiting: a FIFO or device there
// fails at once. `revision` (when not null) gets the revision read, which
// is also the answer's ETag from then on (every reader below sets it so
// too). REQUIRES: all outputs empty.
T_STATUS Read_Kvx_Conf(T_SETTINGS& settings, T_FOLDERS& folders, T_DBINFO& dbinfo,
                       const T_CONF_LOCKS* held = nullptr, std::string* revision = nullptr);

// What Read_Kvx_Conf makes of the bytes of KVX.conf, SHARE.conf and DBINFO,
// without files or locks. Reads nothing but its inputs, so it may be given
// any bytes. REQUIRES: all outputs empty.
void Parse_Kvx_Files(std::string_view kvx, std::string_view share, std::string_view dbinfo,
                     T_SETTINGS& settings, T_FOLDERS& folders, T_DBINFO& dbinfo_lines);

// One shared folder as the reader meets it: its name and its path in the
// stored form, both trimmed and not empty. Views into the files' bytes,
// valid during the call.
struct T_STORED_FOLDER {
  std::string_view m_svName;
  std::string_view m_svStored;
};
typedef std::function<void(const T_STORED_FOLDER&)> T_FOLDER_VISIT;

// Read_Kvx_Conf for the handlers that look at each folder once, or not at
// all: the same files, locks and failures, but a decided change that
// cannot be completed (a rename fails, a read-only volume) is read as it
// decided the files, never as a mix of old and new ones, and each folder
// is handed to `visit` (when not null) in the order of SHARE.conf instead
// of being kept, its path in the stored form. So a long folder list costs
// them a scan, not a copy of every path. Without `dbinfo`, DBINFO is still read, so a missing
// one fails as well.
T_STATUS Walk_Kvx_Conf(T_SETTINGS& settings, const T_FOLDER_VISIT& visit, T_DBINFO& dbinfo);
T_STATUS Walk_Kvx_Conf(T_SETTINGS& settings, const T_FOLDER_VISIT& visit = nullptr);

// Walk_Kvx_Conf for a listing that states how many folders there are
// before the first of them: once the files are read, `begin` gets their
// number, then `visit` gets each folder. Nothing is kept, so a list of
// millions costs the files' bytes and no more.
T_STATUS List_Kvx_Folders(T_SETTINGS& settings, const std::function<void(int64_t count)>& begin,
                          const T_FOLDER_VISIT& visit);

// Writes KVX.conf, SHARE.conf and UTF8 from the settings map and the folder
// list under their locks (KVX.conf's and SHARE.conf's from `held` when
// given), as one change (platform/file_commit.h): after a kill or a power
// loss at any moment the next request finds the three old files or the
// three new ones. A file whose content would not change is not written.
// A file that would grow past MAX_READ_FILE_SIZE, and so could not be read
// again, fails it with 5302 and nothing written. Any other failure answers
// 5006: before the change is decided every file is as it was; after, the
// next request completes it. Success makes the revision written the
// answer's ETag; a failure leaves the answer without one. A commit record left behind that cannot be
// removed stops a change of several files with 5006 and a message that
// names it; a change of one file needs none and goes on.
// Every change of the files, by this or Write_Kvx_Files, is one of the
// history (conf/history.h): its entry, of the kinds changed and `mark`, is
// written as part of it, and its number is the answer's Tallowcast-Change;
// a change that changes nothing writes none.
T_STATUS Write_Kvx_Conf(const T_SETTINGS& settings, const T_FOLDERS& folders,
                        const T_CONF_LOCKS* held = nullptr, const T_CHANGE_MARK& mark = {});

// Puts back a configuration as the bytes of its files (`files`) under the
// locks and with the failures of Write_Kvx_Conf, its entry of the history
// marked `mark`. An absent UTF8 is written as the writer writes it for the
// folders of KVX.conf and SHARE.conf, so the three stay in step (the
// change replaces files; it never deletes one).
// REQUIRES: KVX.conf and SHARE.conf present in `files`.
T_STATUS Write_Kvx_Files(const T_CONF_FILES& files, const T_CHANGE_MARK& mark,
                         const T_CONF_LOCKS* held = nullptr);

// The bytes of KVX.conf, SHARE.conf and UTF8 as they stand (an absent one
// as nullopt), for a step that compares them with another configuration.
// 5006 when one cannot be read, or is no regular file.
// REQUIRES: KVX.conf's and SHARE.conf's locks held, which every writer
// takes first, and no change pending (a read under `held` finished it).
T_STATUS Read_Conf_Files(T_CONF_FILES& files);

// Completes, under KVX.conf's and SHARE.conf's locks, a change that a
// killed or powered-off writer decided (every reader above does so too):
// for a step that must not go on over a half-made change, such as
// restarting the media server, and at the NAS's boot. Takes the locks only
// when a commit record is there; then 5006 when they cannot be had or the
// change cannot be completed (a read-only volume), or whether it was
// decided cannot be told.
T_STATUS Finish_Kvx_Conf_Change();

#endif  // CONF_KVX_CONF_H_
