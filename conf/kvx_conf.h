// The media server's configuration files (KVX.conf, SHARE.conf, DBINFO and
// UTF8 in the app's kvx directory): reading them under their locks, and
// writing them back atomically.
#ifndef CONF_KVX_CONF_H_
#define CONF_KVX_CONF_H_

#include <list>
#include <map>
#include <string>
#include <utility>

// KVX.conf's entries, by key in byte order.
typedef std::map<std::string, std::string> T_SETTINGS;
// One shared folder: its name and its absolute path (decoded).
typedef std::pair<std::string, std::string> FolderEntry;
// The shared folders in the order of SHARE.conf.
typedef std::list<FolderEntry> T_FOLDERS;

// Reads KVX.conf, SHARE.conf and DBINFO under their locks into the settings
// map, the folder list and the four DBINFO lines (time, music, photo,
// video). On failure prints 5006 "Can't open configure files" and ends the
// process. REQUIRES: all outputs empty.
void Read_Kvx_Conf(T_SETTINGS& settings, T_FOLDERS& folders, std::string& time,
                   std::string& music, std::string& photo, std::string& video);

// The same read for callers that use no DBINFO line (DBINFO is still read,
// so a missing one answers 5006 as well).
void Read_Kvx_Conf(T_SETTINGS& settings, T_FOLDERS& folders);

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
