// Our own file helpers beside the NAS's libraries: the system root, whole
// files read and written at once, and INI lookups by value (several files
// replaced as one: platform/file_commit.h).
// Results come back by value; nothing is left for the caller to free.
#ifndef PLATFORM_NAS_FILES_H_
#define PLATFORM_NAS_FILES_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The system root (NAS_ROOT) without trailing slashes: empty for "/", or
// when NAS_ROOT is unset or empty. The only reader of NAS_ROOT.
std::string Nas_Root();

// The NAS path under the system root. REQUIRES: nas_path is absolute.
std::string Nas_Path(const char* nas_path);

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

// While one lives, an INI file that the lookups below (and those of
// platform/nas_system.h) read is read once, at its first lookup, and a
// section's keys are indexed at the first lookup in it; later lookups
// answer from that reading. A request holds one for its whole life, so
// /etc/nas.conf is read once however often it is asked, and a lookup per
// share costs no walk of the file. Without one, each lookup reads the
// file again. One made while another lives leaves that one in use.
class T_CONF_FILE_MEMO {
 public:
  T_CONF_FILE_MEMO();
  ~T_CONF_FILE_MEMO();
  T_CONF_FILE_MEMO(const T_CONF_FILE_MEMO&) = delete;
  T_CONF_FILE_MEMO& operator=(const T_CONF_FILE_MEMO&) = delete;

  struct T_FILES;

 private:
  std::unique_ptr<T_FILES> m_pFiles;  // null when another memo is in use
};

// The text of `key` in [section] of an INI file ("[Section]" lines,
// "key = value" lines with blanks around both trimmed, comment lines
// starting with "#" or ";"), or nothing when it is absent: the first
// entry of the key wins.
std::optional<std::string> Get_Conf_File_Value(const char* file, const char* section,
                                               const char* key);

// Calls `visit` with the key and value of each entry of [section] of an
// INI file read as Get_Conf_File_Value reads them, in file order (a key
// given twice: both), as views valid during the call. False when the file
// cannot be read.
bool Visit_Conf_File_Section(const char* file, const char* section,
                             const std::function<void(std::string_view key,
                                                      std::string_view value)>& visit);

#endif  // PLATFORM_NAS_FILES_H_
