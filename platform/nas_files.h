// Our own file helpers beside the NAS's libraries: the system root,
// directories, and whole files read and written at once (INI lookups:
// platform/ini_file.h; several files replaced as one:
// platform/file_commit.h). Results come back by value; nothing is left for
// the caller to free.
#ifndef PLATFORM_NAS_FILES_H_
#define PLATFORM_NAS_FILES_H_

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// File offsets, volume sizes and clocks are 64 bits wide on every CPU, so a
// 32-bit build neither fails on a large volume or directory offset
// (EOVERFLOW) nor stops telling time in January 2038. The build defines
// _FILE_OFFSET_BITS=64 and _TIME_BITS=64 for that.
static_assert(sizeof(off_t) == 8, "64-bit file offsets");
static_assert(sizeof(time_t) == 8, "64-bit time");

// The system root (NAS_ROOT) without trailing slashes: empty for "/", or
// when NAS_ROOT is unset or empty. The only reader of NAS_ROOT.
std::string Nas_Root();

// The NAS path under the system root. REQUIRES: nas_path is absolute.
std::string Nas_Path(const char* nas_path);

// Makes each missing directory above `path` (a full path), mode 0755;
// `path` itself is left to the caller. What cannot be made is left for the
// caller's own open or mkdir to fail on.
void Make_Parent_Dirs(const std::string& path);

// True when the NAS path names a directory. Links are followed.
bool Is_Directory(const char* nas_path);

// The largest file the program reads: a larger one is refused unread, so
// that a damaged or hostile file cannot make a request read without end.
const size_t MAX_READ_FILE_SIZE = size_t(64) << 20;

// The whole file, or nothing when it cannot be opened, a read fails or it
// holds more than MAX_READ_FILE_SIZE bytes.
std::optional<std::string> Read_Whole_File(const char* path);

// Whether a file's name may be a symbolic link.
enum T_LINKS { FOLLOW_LINKS, REFUSE_LINKS };

// Read_Whole_File for a file that must be a regular one: it is opened
// without waiting, so a FIFO or device planted there fails at once instead
// of holding the request (and its locks). REFUSE_LINKS for a file in a
// directory that anyone may write to.
std::optional<std::string> Read_Regular_File(const char* path, T_LINKS links = REFUSE_LINKS);

// Reads the open file `fd` to its end into `content`, refusing more than
// MAX_READ_FILE_SIZE bytes (through the system env, so tests can fail a
// read). 0, or -1 on failure.
int Read_Open_File(int fd, std::string& content);

// Writes all of `data` to `fd` (through the system env, so tests can fail
// it). False on failure.
bool Write_All(int fd, std::string_view data);

// Empties the file, creating it when missing, through the descriptor it
// opens: as for Read_Regular_File, a link or anything but a regular file
// is refused and nothing is emptied. False on failure.
bool Truncate_File(const char* path);

#endif  // PLATFORM_NAS_FILES_H_
