// Small "key=value" files that only their owner may write: the session
// store's and the sign-in tokens'.
#ifndef PLATFORM_PRIVATE_FILE_H_
#define PLATFORM_PRIVATE_FILE_H_

#include <sys/types.h>

#include <optional>
#include <string>

// `length` characters drawn evenly from `alphabet` with the kernel's random
// source. False when the source fails.
// REQUIRES: alphabet holds 1 to 256 characters.
bool Random_Text(size_t length, const std::string& alphabet, std::string& text);

// True when every character of `text` is one of A-Z a-z 0-9 (also for an
// empty text).
bool Is_Alnum(const std::string& text);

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

// The content of `path` when it is a regular file (not a link), smaller than
// 64 KiB, owned by root or the effective user and writable by nobody else;
// otherwise nothing.
std::optional<std::string> Read_Private_File(const std::string& path);

// The value of the first "key=value" line for `key` in `content`, or empty.
std::string Private_Value(const std::string& content, const std::string& key);

// The "expires=EPOCH_SECONDS" line of `content` lies in the future.
bool Unexpired(const std::string& content);

#endif  // PLATFORM_PRIVATE_FILE_H_
