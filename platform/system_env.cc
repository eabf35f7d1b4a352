/*
 * Routes system calls through a replaceable T_SYSTEM_ENV object. Each method forwards to the
 * matching POSIX or Linux call, System_Env returns whichever object is current, and Use_System_Env
 * installs another one. Passing null to Use_System_Env brings back the object that makes the real
 * calls.
 */
#include "platform/system_env.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

T_SYSTEM_ENV g_realSystem;
T_SYSTEM_ENV* g_pEnv = &g_realSystem;

}  // namespace

int T_SYSTEM_ENV::Spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                        char* const argv[], char* const envp[]) {
  // With null attributes the child gets the defaults; posix_spawn returns an error number rather
  // than setting errno.
  return posix_spawn(pid, path, actions, nullptr, argv, envp);
}

// Options 0 blocks until the child ends.
pid_t T_SYSTEM_ENV::Wait_Pid(pid_t pid, int* raw_status) { return waitpid(pid, raw_status, 0); }

pid_t T_SYSTEM_ENV::Fork() { return fork(); }

int T_SYSTEM_ENV::Stat_Volume(const char* path, struct statvfs* info) {
  return statvfs(path, info);
}

// Flags 0 reads the urandom source and blocks until it is initialized; fewer bytes than asked may
// come back.
ssize_t T_SYSTEM_ENV::Get_Random(void* buffer, size_t size) { return getrandom(buffer, size, 0); }

int T_SYSTEM_ENV::Close_Range(unsigned first, unsigned last) {
  // Flags 0 closes every descriptor from first to last.
  return close_range(first, last, 0);
}

int T_SYSTEM_ENV::Open(const char* path, int flags, mode_t mode) {
  return open(path, flags, mode);
}

ssize_t T_SYSTEM_ENV::Read(int fd, void* buffer, size_t size) { return read(fd, buffer, size); }

int T_SYSTEM_ENV::Stat_Open_File(int fd, struct stat* info) { return fstat(fd, info); }

int T_SYSTEM_ENV::Access(const char* path, int mode) { return access(path, mode); }

ssize_t T_SYSTEM_ENV::Write(int fd, const void* data, size_t size) {
  return write(fd, data, size);
}

int T_SYSTEM_ENV::Sync(int fd) { return fsync(fd); }

int T_SYSTEM_ENV::Rename(const char* from, const char* to) { return rename(from, to); }

int T_SYSTEM_ENV::Unlink(const char* path) { return unlink(path); }

struct dirent* T_SYSTEM_ENV::Read_Dir(DIR* dir) { return readdir(dir); }

int T_SYSTEM_ENV::Stat_At(int dir_fd, const char* name, struct stat* info, int flags) {
  return fstatat(dir_fd, name, info, flags);
}

T_SYSTEM_ENV& System_Env() { return *g_pEnv; }

void Use_System_Env(T_SYSTEM_ENV* env) { g_pEnv = env ? env : &g_realSystem; }
