// Small "key=value" files that only their owner may write, as the session
// store and the sign-in tokens keep them: their checked reading (the
// stand-ins write them: standin/private_writer.h).
#ifndef PLATFORM_PRIVATE_FILE_H_
#define PLATFORM_PRIVATE_FILE_H_

#include <sys/types.h>

#include <optional>
#include <string>

// True when every character of `text` is one of A-Z a-z 0-9 (also for an
// empty text).
bool Is_Alnum(const std::string& text);

// The content of `path` when it is a regular file (not a link), smaller than
// 64 KiB, owned by root or the effective user and writable by nobody else;
// otherwise nothing.
std::optional<std::string> Read_Private_File(const std::string& path);

// The value of the first "key=value" line for `key` in `content`, or empty.
std::string Private_Value(const std::string& content, const std::string& key);

// The "expires=EPOCH_SECONDS" line of `content` lies in the future.
bool Unexpired(const std::string& content);

#endif  // PLATFORM_PRIVATE_FILE_H_
