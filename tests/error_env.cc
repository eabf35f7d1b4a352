/*
 * Wraps the real system env so that a test can make one chosen call fail with a set errno, or make
 * every change fail as on a read-only volume. Fail arms a countdown for one kind of call. Each
 * overridden call first asks Fails_Now, or Change_Fails_Now if it changes a file, and otherwise
 * passes through to T_SYSTEM_ENV. The constructor installs this object as the env in use and the
 * destructor puts the system one back, so calls made in between reach this object.
 */
#include "tests/error_env.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Each kind's default errno, in the order of T_CALL; an entry left out would be zero-filled rather
// than rejected by the compiler.
const int kErrors[T_ERROR_ENV::CALL_COUNT] = {EAGAIN, ECHILD, EAGAIN, EIO, ENOSYS, ENOSYS, EMFILE,
                                              EIO,    EIO,    EACCES, ENOSPC, EIO, EIO, EIO};

}  // namespace

T_ERROR_ENV::T_ERROR_ENV() { Use_System_Env(this); }

T_ERROR_ENV::~T_ERROR_ENV() { Use_System_Env(nullptr); }

void T_ERROR_ENV::Fail(T_CALL call, int nth, int error) {
  // A nth of zero or less stores 0, which disarms the kind. Fail(WRITE, 3) stores 3: the next two
  // writes pass and the third fails.
  m_aCountdown[call] = nth > 0 ? nth : 0;
  m_aError[call] = error;
}

bool T_ERROR_ENV::Fails_Now(T_CALL call) {
  int& countdown = m_aCountdown[call];
  // A countdown already at 0 is never decremented, so after the failing call every later one
  // passes until Fail arms the kind again.
  if (countdown == 0 || --countdown != 0) return false;
  // An error given to Fail wins over the kind's default from kErrors.
  errno = m_aError[call] != 0 ? m_aError[call] : kErrors[call];
  return true;
}

bool T_ERROR_ENV::Change_Fails_Now(T_CALL call) {
  // An armed countdown still ticks and fails first; only when it does not fail does the read-only
  // switch turn the call into EROFS.
  if (Fails_Now(call)) return true;
  if (!m_bReadOnlyFiles) return false;
  errno = EROFS;
  return true;
}

int T_ERROR_ENV::Spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                       char* const argv[], char* const envp[]) {
  // The error number itself is returned, as posix_spawn reports errors, rather than -1.
  if (Fails_Now(SPAWN)) return kErrors[SPAWN];
  return T_SYSTEM_ENV::Spawn(pid, path, actions, argv, envp);
}

pid_t T_ERROR_ENV::Wait_Pid(pid_t pid, int* raw_status) {
  return Fails_Now(WAIT) ? -1 : T_SYSTEM_ENV::Wait_Pid(pid, raw_status);
}

pid_t T_ERROR_ENV::Fork() { return Fails_Now(FORK) ? -1 : T_SYSTEM_ENV::Fork(); }

int T_ERROR_ENV::Stat_Volume(const char* path, struct statvfs* info) {
  if (Fails_Now(STAT_VOLUME)) return -1;
  const int rc = T_SYSTEM_ENV::Stat_Volume(path, info);
  // The read-only flag is added only to a successful real answer, so a volume the system cannot
  // stat still fails as the system says.
  if (rc == 0 && m_bReadOnlyVolumes) info->f_flag |= ST_RDONLY;
  return rc;
}

ssize_t T_ERROR_ENV::Get_Random(void* buffer, size_t size) {
  return Fails_Now(GET_RANDOM) ? -1 : T_SYSTEM_ENV::Get_Random(buffer, size);
}

int T_ERROR_ENV::Close_Range(unsigned first, unsigned last) {
  return Fails_Now(CLOSE_RANGE) ? -1 : T_SYSTEM_ENV::Close_Range(first, last);
}

int T_ERROR_ENV::Open(const char* path, int flags, mode_t mode) {
  // Any flag that can create or change a file sends the open through the read-only check; a plain
  // read-only open fails only when armed.
  const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
  if (writes ? Change_Fails_Now(OPEN) : Fails_Now(OPEN)) return -1;
  return T_SYSTEM_ENV::Open(path, flags, mode);
}

ssize_t T_ERROR_ENV::Read(int fd, void* buffer, size_t size) {
  return Fails_Now(READ) ? -1 : T_SYSTEM_ENV::Read(fd, buffer, size);
}

int T_ERROR_ENV::Stat_Open_File(int fd, struct stat* info) {
  return Fails_Now(STAT_OPEN_FILE) ? -1 : T_SYSTEM_ENV::Stat_Open_File(fd, info);
}

int T_ERROR_ENV::Access(const char* path, int mode) {
  // Only a check for write permission is affected by m_bReadOnlyFiles; read and execute checks
  // fail only when armed.
  if ((mode & W_OK) ? Change_Fails_Now(ACCESS) : Fails_Now(ACCESS)) return -1;
  return T_SYSTEM_ENV::Access(path, mode);
}

ssize_t T_ERROR_ENV::Write(int fd, const void* data, size_t size) {
  return Change_Fails_Now(WRITE) ? -1 : T_SYSTEM_ENV::Write(fd, data, size);
}

int T_ERROR_ENV::Sync(int fd) { return Fails_Now(SYNC) ? -1 : T_SYSTEM_ENV::Sync(fd); }

int T_ERROR_ENV::Rename(const char* from, const char* to) {
  return Change_Fails_Now(RENAME) ? -1 : T_SYSTEM_ENV::Rename(from, to);
}

int T_ERROR_ENV::Unlink(const char* path) {
  return Change_Fails_Now(UNLINK) ? -1 : T_SYSTEM_ENV::Unlink(path);
}

struct dirent* T_ERROR_ENV::Read_Dir(DIR* dir) {
  struct dirent* entry = T_SYSTEM_ENV::Read_Dir(dir);
  // The type is cleared in the returned entry itself, so the caller has to look at the entry
  // through Stat_At to learn its kind.
  if (entry && m_bUntypedEntries) entry->d_type = DT_UNKNOWN;
  return entry;
}

int T_ERROR_ENV::Stat_At(int dir_fd, const char* name, struct stat* info, int flags) {
  // Every call is counted, whether or not m_bUntypedEntries is set.
  ++m_cStatAt;
  return T_SYSTEM_ENV::Stat_At(dir_fd, name, info, flags);
}
