// The media server's configuration files (KVX.conf, SHARE.conf, DBINFO and
// UTF8 in the app's kvx directory): reading them under their locks, and
// writing them back atomically.
#ifndef CONF_KVX_CONF_H_
#define CONF_KVX_CONF_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// KVX.conf's entries, by key in byte order.
typedef std::map<std::string, std::string> T_SETTINGS;
// One shared folder: its name and its absolute path (decoded).
typedef std::pair<std::string, std::string> FolderEntry;
// The shared folders in the order of SHARE.conf. A vector, not a linked
// list: one allocation fewer per folder, and no edit keeps an iterator
// across an insertion.
typedef std::vector<FolderEntry> T_FOLDERS;

// Reads KVX.conf, SHARE.conf and DBINFO under their locks into the settings
// map, the folder list and the four DBINFO lines (time, music, photo,
// video). On failure prints 5006 "Can't open configure files" and ends the
// process. REQUIRES: all outputs empty.
void Read_Kvx_Conf(T_SETTINGS& settings, T_FOLDERS& folders, std::string& time,
                   std::string& music, std::string& photo, std::string& video);

// What Read_Kvx_Conf makes of the bytes of KVX.conf, SHARE.conf and DBINFO,
// without files or locks. Reads nothing but its inputs, so it may be given
// any bytes. REQUIRES: all outputs empty.
void Parse_Kvx_Files(std::string_view kvx, std::string_view share, std::string_view dbinfo,
                     T_SETTINGS& settings, T_FOLDERS& folders, std::string& time,
                     std::string& music, std::string& photo, std::string& video);

// The same read for callers that use no DBINFO line (DBINFO is still read,
// so a missing one answers 5006 as well).
void Read_Kvx_Conf(T_SETTINGS& settings, T_FOLDERS& folders);

// One shared folder as the reader meets it: its name and its path in the
// stored form, both trimmed and not empty. Views into the files' bytes,
// valid during the call.
struct T_STORED_FOLDER {
  std::string_view m_strName;
  std::string_view m_strStored;
};
typedef std::function<void(const T_STORED_FOLDER&)> T_FOLDER_VISIT;

// Read_Kvx_Conf for the handlers that look at each folder once, or not at
// all: the same files, locks and failures, but each folder is handed to
// `visit` (when not null) in the order of SHARE.conf instead of being kept,
// and no path is decoded. So a long folder list costs them a scan, not a
// copy of every path.
void Walk_Kvx_Conf(T_SETTINGS& settings, const T_FOLDER_VISIT& visit, std::string& time,
                   std::string& music, std::string& photo, std::string& video);
void Walk_Kvx_Conf(T_SETTINGS& settings, const T_FOLDER_VISIT& visit = nullptr);

// Writes KVX.conf, SHARE.conf and UTF8 from the settings map and the folder
// list under their locks, each file replaced atomically. Prints nothing on
// success; on failure prints 5006 "Can't open configure files" and ends the
// process, with every file as it was when nothing had been renamed yet.
void Write_Kvx_Conf(const T_SETTINGS& settings, const T_FOLDERS& folders);

// Takes the locks of KVX.conf and SHARE.conf (in that order) for a caller
// that reads, edits and writes back as one step; the reader and writer take
// them again without waiting. On failure releases what it took, prints
// 5006 "Can't open configure files" and ends the process.
// REQUIRES: both handles -1.
void Hold_Kvx_Conf_Locks(int& kvx_handle, int& share_handle);

// Releases what Hold_Kvx_Conf_Locks took, in the order taken.
void Release_Kvx_Conf_Locks(int& kvx_handle, int& share_handle);

#endif  // CONF_KVX_CONF_H_
