// Small "key=value" files that only their owner may write, in directories
// only their owner may enter: the session store and the sign-in tokens.
#ifndef PLATFORM_PRIVATE_FILE_H_
#define PLATFORM_PRIVATE_FILE_H_

#include <optional>
#include <string>

// `length` characters drawn evenly from `alphabet` with the kernel's random
// source. False when the source fails.
// REQUIRES: alphabet holds 1 to 256 characters.
bool Random_Text(size_t length, const std::string& alphabet, std::string& text);

// True when every character of `text` is one of A-Z a-z 0-9 (also for an
// empty text).
bool Is_Alnum(const std::string& text);

// Creates `dir` (a full path) and its parents as needed and sets it to
// mode 0700. Returns 0, or -1 on failure.
int Make_Private_Dir(const std::string& dir);

// Creates the new file `path` with mode 0600 holding `content`; a file made
// as root in a directory owned by another user is handed to that user.
// Nothing is left behind on failure. Returns 0, or -1 (also when it exists).
int Write_Private_File(const std::string& path, const std::string& content);

// The content of `path` when it is a regular file (not a link), smaller than
// 64 KiB, owned by root or the effective user and writable by nobody else;
// otherwise nothing.
std::optional<std::string> Read_Private_File(const std::string& path);

// The value of the first "key=value" line for `key` in `content`, or empty.
std::string Private_Value(const std::string& content, const std::string& key);

// The "expires=EPOCH_SECONDS" line of `content` lies in the future.
bool Unexpired(const std::string& content);

#endif  // PLATFORM_PRIVATE_FILE_H_
