// Folder paths as the NAS user sees them ("/Music/Live": a share, then
// folders inside it) and the absolute paths of the shares' volumes
// ("/volume1/Music/Live"): the NAS's conversion, as its system library
// offers it (a stand-in, in the library's shape: it hands back malloc'd
// text that the caller frees), and ours, which splits such a path.
#ifndef PLATFORM_NAS_VIRTUAL_PATH_H_
#define PLATFORM_NAS_VIRTUAL_PATH_H_

#include <string_view>
#include <vector>

// Converts "/SHARE" or "/SHARE/rest" to the share's absolute path (section
// [Shares] of /etc/nas.conf) with the rest appended, repeated slashes
// collapsed and a trailing slash dropped. Returns 0 and stores a malloc'd
// text in *abs_path (the caller frees it), or non-zero with *abs_path
// unchanged for an empty or relative path, a "." or ".." component, a control
// character, or a share that the table lacks or maps to no absolute path.
int Get_Abs_Path_From_Virtual_Path(const char* virtual_path, char** abs_path);

// The parts of a virtual path, as views into `path`: "" and "/" have none,
// "/Music//Rock/" has "Music" and "Rock". False for a path that is neither
// empty nor absolute, or has a "." or ".." part or a control character.
bool Virtual_Path_Parts(std::string_view path, std::vector<std::string_view>& parts);

#endif  // PLATFORM_NAS_VIRTUAL_PATH_H_
