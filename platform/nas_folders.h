// The folders of the NAS's shares, as the folder picker walks them: the
// shares of /etc/nas.conf and the real folders inside one, reached without
// ever following a link below the share.
#ifndef PLATFORM_NAS_FOLDERS_H_
#define PLATFORM_NAS_FOLDERS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Calls `each` with each key of [Shares] in /etc/nas.conf, in file order,
// each once (a view valid during the call), until it returns false. Linear
// in the file: a NAS may have thousands of shares.
void For_Each_Share_Name(const std::function<bool(std::string_view name)>& each);

// Opens the directory `share_dir` (a NAS path, links followed), then each
// of `parts` in turn relative to the last with O_NOFOLLOW | O_DIRECTORY.
// Then, for every entry of the last one ("." and ".." aside) in the order
// read, asks `wanted` whether its name could be listed, and calls `each`
// with a wanted one that is a directory and not a link. The type comes
// from the entry where the file system stores it, else from one fstatat,
// made only for a name wanted. False, with nothing called, when the
// share's directory or a step is missing, is not a directory or is a link,
// or cannot be read.
// REQUIRES: no part is empty, ".", ".." or holds a "/" or a NUL.
bool List_Subfolders(const char* share_dir, const std::vector<std::string_view>& parts,
                     const std::function<bool(std::string_view)>& wanted,
                     const std::function<void(std::string_view)>& each);

#endif  // PLATFORM_NAS_FOLDERS_H_
