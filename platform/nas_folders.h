// The folders of the NAS's shares, as the folder picker walks them: the
// shares of /etc/nas.conf and the real folders inside one, reached without
// ever following a link below the share.
#ifndef PLATFORM_NAS_FOLDERS_H_
#define PLATFORM_NAS_FOLDERS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The keys of [Shares] in /etc/nas.conf, in file order, each once; none
// when the file cannot be read.
std::vector<std::string> Share_Names();

// True when the NAS path names a directory. Links are followed: a share's
// directory is where the NAS's own configuration puts it.
bool Is_Directory(const char* nas_path);

// Opens the directory `share_dir` (a NAS path, links followed), then each
// of `parts` in turn relative to the last with O_NOFOLLOW | O_DIRECTORY, and
// calls `each` with the name of every entry of the last one that is a
// directory and not a link ("." and ".." aside), in the order read. False,
// with nothing called, when the share's directory or a step is missing, is
// not a directory or is a link, or cannot be read.
// REQUIRES: no part is empty, ".", ".." or holds a "/" or a NUL.
bool List_Subfolders(const char* share_dir, const std::vector<std::string_view>& parts,
                     const std::function<void(std::string_view)>& each);

#endif  // PLATFORM_NAS_FOLDERS_H_
