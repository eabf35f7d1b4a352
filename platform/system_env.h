// The operating system calls under the platform functions whose failures
// no file under the system root can stage: starting and waiting for a
// command, the fork of the scan child, the volume check, the system calls
// that an older kernel lacks, the opens, reads, looks, writes, flushes,
// renames and unlinks of a configuration change and of the check of one
// that a killed writer left (a full or failing disk, no descriptor left, a
// volume gone read-only half way), and the entries of a folder with their
// types (a file system that does not store them). The platform functions make these calls
// through the env in use, which is the real system unless a test has put
// its own in place (tests/error_env.h, as leveldb's tests wrap its Env in
// an ErrorEnv); the program never does, and nothing in it tests for faults.
#ifndef PLATFORM_SYSTEM_ENV_H_
#define PLATFORM_SYSTEM_ENV_H_

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>

class T_SYSTEM_ENV {
 public:
  virtual ~T_SYSTEM_ENV() = default;

  // Each as the system call or C library function of the same purpose:
  // posix_spawn, waitpid, fork, statvfs, getrandom (flags 0), close_range
  // (flags 0), open, read, fstat, access, write, fsync, rename, unlink,
  // readdir and fstatat, with their results and errno.
  virtual int Spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                    char* const argv[], char* const envp[]);
  virtual pid_t Wait_Pid(pid_t pid, int* raw_status);
  virtual pid_t Fork();
  virtual int Stat_Volume(const char* path, struct statvfs* info);
  virtual ssize_t Get_Random(void* buffer, size_t size);
  virtual int Close_Range(unsigned first, unsigned last);
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, size_t size);
  virtual int Stat_Open_File(int fd, struct stat* info);
  virtual int Access(const char* path, int mode);
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual int Sync(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual struct dirent* Read_Dir(DIR* dir);
  virtual int Stat_At(int dir_fd, const char* name, struct stat* info, int flags);
};

// The env in use.
T_SYSTEM_ENV& System_Env();

// Puts `env` in place of the real system until it is called again; null
// puts the real system back. REQUIRES: env outlives its use.
void Use_System_Env(T_SYSTEM_ENV* env);

#endif  // PLATFORM_SYSTEM_ENV_H_
