// A system env that fails on demand (platform/system_env.h), for failures
// that no file can stage: the nth call of a kind from now fails as the
// system would fail it, volumes and files can act as mounted read-only, and
// folders as on a file system that stores no entry types. It is in use
// from construction to destruction, and the real system after.
// Opens and looks (fstat) are counted only where a configuration change is
// made or checked; reads wherever a whole file is read.
#ifndef TESTS_ERROR_ENV_H_
#define TESTS_ERROR_ENV_H_

#include <cstddef>

#include "platform/system_env.h"

class T_ERROR_ENV : public T_SYSTEM_ENV {
 public:
  enum T_CALL {
    SPAWN,        // a command cannot be started (EAGAIN)
    WAIT,         // a process cannot be waited for (ECHILD)
    FORK,         // no process can be made (EAGAIN)
    STAT_VOLUME,  // the volume cannot be asked (EIO)
    GET_RANDOM,   // as before Linux 3.17 (ENOSYS)
    CLOSE_RANGE,  // as before Linux 5.9 (ENOSYS)
    OPEN,         // no descriptor is left (EMFILE)
    READ,         // a read meets a disk error (EIO)
    STAT_OPEN_FILE,  // fstat meets a disk error (EIO)
    ACCESS,       // access is denied (EACCES)
    WRITE,        // the disk is full (ENOSPC)
    SYNC,         // a flush meets a disk error (EIO)
    RENAME,       // a rename meets a disk error (EIO)
    UNLINK,       // an unlink meets a disk error (EIO)
    CALL_COUNT
  };

  T_ERROR_ENV();
  ~T_ERROR_ENV() override;
  T_ERROR_ENV(const T_ERROR_ENV&) = delete;
  T_ERROR_ENV& operator=(const T_ERROR_ENV&) = delete;

  // The nth call of `call` from now (1: the very next one) fails, with
  // `error` or else the kind's own errno above; the others go to the real
  // system.
  void Fail(T_CALL call, int nth = 1, int error = 0);

  // Every volume asked about reads as mounted read-only.
  bool m_bReadOnlyVolumes = false;
  // Every write, rename and unlink, every open for writing and every
  // access asking for write permission fails as on a volume mounted
  // read-only (EROFS).
  bool m_bReadOnlyFiles = false;
  // Every folder entry read comes without its type (DT_UNKNOWN), as on file
  // systems that do not store it (ext2 without filetype, FAT, many network
  // ones); m_cStatAt counts the looks at an entry that this leaves to
  // Stat_At.
  bool m_bUntypedEntries = false;
  size_t m_cStatAt = 0;

  int Spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
            char* const argv[], char* const envp[]) override;
  pid_t Wait_Pid(pid_t pid, int* raw_status) override;
  pid_t Fork() override;
  int Stat_Volume(const char* path, struct statvfs* info) override;
  ssize_t Get_Random(void* buffer, size_t size) override;
  int Close_Range(unsigned first, unsigned last) override;
  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  int Stat_Open_File(int fd, struct stat* info) override;
  int Access(const char* path, int mode) override;
  ssize_t Write(int fd, const void* data, size_t size) override;
  int Sync(int fd) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  struct dirent* Read_Dir(DIR* dir) override;
  int Stat_At(int dir_fd, const char* name, struct stat* info, int flags) override;

 private:
  // True when this call of `call` is the one to fail, with errno set.
  bool Fails_Now(T_CALL call);
  // Fails_Now for a call that changes a file, which fails on read-only files too.
  bool Change_Fails_Now(T_CALL call);

  int m_aCountdown[CALL_COUNT] = {};  // calls left until the failing one; 0: none
  int m_aError[CALL_COUNT] = {};      // its errno; 0: the kind's own
};

#endif  // TESTS_ERROR_ENV_H_
