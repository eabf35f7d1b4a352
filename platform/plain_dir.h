// A directory whose files someone else may plant (the web server's user
// writes the configuration's history): opened without following a link,
// and every call in it made relative to it, so that a link put in its
// place or among its files leads nowhere; only regular files are read,
// never more than the size they must have.
#ifndef PLATFORM_PLAIN_DIR_H_
#define PLATFORM_PLAIN_DIR_H_

#include <cstdint>
#include <string>
#include <vector>

enum T_DIR_READ {
  DIR_READ,         // the whole file, of the size allowed
  DIR_ABSENT,       // no file of that name
  DIR_NOT_ALLOWED,  // a link, not a regular file, or larger than allowed
  DIR_FAILED,       // it could not be opened or read
};

class T_PLAIN_DIR {
 public:
  // Opens the directory at the NAS path `nas_path`; Is_Open tells whether
  // it could be, Is_Absent whether none is there (nor a link or another
  // file in its place).
  explicit T_PLAIN_DIR(const char* nas_path);
  ~T_PLAIN_DIR();
  T_PLAIN_DIR(const T_PLAIN_DIR&) = delete;
  T_PLAIN_DIR& operator=(const T_PLAIN_DIR&) = delete;

  bool Is_Open() const { return m_nFd >= 0; }
  bool Is_Absent() const { return m_bAbsent; }

  // The names of its entries but "." and "..". False when they cannot be
  // listed. REQUIRES: Is_Open.
  bool Names(std::vector<std::string>& names) const;

  // The file `name` when it is a regular one of at most `max_size` bytes
  // (exactly `max_size` when `exact`), read once. REQUIRES: Is_Open.
  T_DIR_READ Read(const std::string& name, uint64_t max_size, bool exact,
                  std::string& content) const;

  // The size of the regular file `name`, or -1 when it is none (or cannot
  // be looked at). REQUIRES: Is_Open.
  int64_t Size_Of(const std::string& name) const;

  // Removes the file `name` (not a directory). REQUIRES: Is_Open.
  void Remove(const std::string& name) const;

 private:
  int m_nFd = -1;
  bool m_bAbsent = false;
};

// Makes the directory at the NAS path `nas_path` when none is there, as
// the web server's user would (run as root: owned as the file at the NAS
// path `owner_like`), and makes its name durable in its parent. True when
// a directory is there.
bool Make_Plain_Dir(const char* nas_path, const char* owner_like);

// The regular file at the NAS path `nas_path` (through a link), read
// whole when it holds at most MAX_READ_FILE_SIZE bytes: DIR_READ, or
// DIR_ABSENT when nothing is there, DIR_NOT_ALLOWED for anything but such
// a file, DIR_FAILED when it cannot be opened or read.
T_DIR_READ Read_File_Or_Absent(const char* nas_path, std::string& content);

// The size of the file at the NAS path `nas_path` (through a link): 0
// when nothing is there, -1 when it cannot be looked at.
int64_t Size_Of_File(const char* nas_path);

#endif  // PLATFORM_PLAIN_DIR_H_
