// Writing the small "key=value" files that only their owner may write
// (platform/private_file.h reads them): what the sign-in stand-ins need to
// make sessions and sign-in tokens.
#ifndef STANDIN_PRIVATE_WRITER_H_
#define STANDIN_PRIVATE_WRITER_H_

#include <sys/types.h>

#include <string>

// `length` characters drawn evenly from `alphabet` with the kernel's random
// source. False when the source fails.
// REQUIRES: alphabet holds 1 to 256 characters.
bool Random_Text(size_t length, const std::string& alphabet, std::string& text);

// Creates `dir` (a full path) with `mode`, and its missing parents with
// 0755. An existing directory is left as it is: its owner set it up.
// Returns 0, or -1 on failure (also when `dir` is anything but a directory).
int Make_Private_Dir(const std::string& dir, mode_t mode);

// Who a file made by root gets: the sign-in tokens' directory belongs to
// the web server's user, who claims and deletes the tokens (mode 0600,
// handed to the directory's owner); the session store is root's, and the
// web server's user may read its files but never write one (mode 0640,
// root's, with the directory's group). A file made by another user stays
// that user's, with the same mode.
enum T_FILE_OWNER { DIR_OWNER, ROOT_WITH_DIR_GROUP };

// Creates the new file `path` holding `content`, owned as `owner` says.
// Nothing is left behind on failure. Returns 0, or -1 (also when it exists).
int Write_Private_File(const std::string& path, const std::string& content, T_FILE_OWNER owner);

#endif  // STANDIN_PRIVATE_WRITER_H_
