#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/nas_system.h"
#include "tests/fake_nas.h"

namespace {

const char kData[] = "/usr/local/Parcelyard/tallowcast/kvx/KVX.conf";
const char kLockFile[] = "/var/lock/nas/usr_local_Parcelyard_tallowcast_kvx_KVX.conf.lock";

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

int Exit_Code(pid_t pid) {
  int raw = 0;
  waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Whether another process holds the lock file, asked by a fresh process
// that does not wait.
bool Held_Elsewhere(const FakeNas& nas, const char* lock_file) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(nas.Path(lock_file).c_str(), O_RDWR);
    if (fd < 0) _exit(2);
    _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  return Exit_Code(pid) == 1;
}

// A process that holds the lock of `path` until its pipe is closed.
struct T_HOLDER {
  pid_t pid;
  int release_fd;
};

T_HOLDER Start_Holder(const char* path) {
  int ready[2], release[2];
  EXPECT_EQ(0, pipe(ready));
  EXPECT_EQ(0, pipe(release));
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(release[1]);
    int handle = -1;
    char ok = Get_File_Lock(path, 0, handle) == 0 ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(3);
    char c;
    while (read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char ok = 'n';
  EXPECT_EQ(1, read(ready[0], &ok, 1));
  EXPECT_EQ('y', ok);
  close(ready[0]);
  return {pid, release[1]};
}

void Stop_Holder(const T_HOLDER& holder) {
  close(holder.release_fd);
  EXPECT_EQ(0, Exit_Code(holder.pid));
}

TEST(FileLock, CompanionFileInTheLockDirectory) {
  FakeNas nas;
  int handle = -1;
  ASSERT_EQ(0, Get_File_Lock(kData, 0, handle));
  EXPECT_NE(-1, handle);
  EXPECT_FALSE(nas.Exists(kData));
  EXPECT_TRUE(Held_Elsewhere(nas, kLockFile));

  int ip_handle = -1;
  ASSERT_EQ(0, Get_File_Lock("/tmp/IPFILETER", 0, ip_handle));
  EXPECT_TRUE(Held_Elsewhere(nas, "/var/lock/nas/tmp_IPFILETER.lock"));

  Release_File_Lock(handle);
  EXPECT_EQ(-1, handle);
  EXPECT_FALSE(Held_Elsewhere(nas, kLockFile));
  EXPECT_TRUE(Held_Elsewhere(nas, "/var/lock/nas/tmp_IPFILETER.lock"));
  Release_File_Lock(ip_handle);
  EXPECT_FALSE(Held_Elsewhere(nas, "/var/lock/nas/tmp_IPFILETER.lock"));
}

// The web server may start the program with SIGALRM blocked; the wait must
// still end, and the caller's signal mask must come back unchanged.
TEST(FileLock, SecondLockerWaitsThenFails) {
  FakeNas nas;
  T_HOLDER holder = Start_Holder(kData);
  sigset_t alarm_only, before, after;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigprocmask(SIG_BLOCK, &alarm_only, &before);
  int handle = -1;
  double start = Now();
  EXPECT_NE(0, Get_File_Lock(kData, 0, handle));
  EXPECT_GE(Now() - start, 2.5);
  EXPECT_EQ(-1, handle);
  sigprocmask(SIG_SETMASK, &before, &after);
  EXPECT_EQ(1, sigismember(&after, SIGALRM));
  Stop_Holder(holder);

  ASSERT_EQ(0, Get_File_Lock(kData, 0, handle));
  Release_File_Lock(handle);
}

TEST(FileLock, SecondLockerGetsTheLockWhenReleasedInTime) {
  FakeNas nas;
  T_HOLDER holder = Start_Holder(kData);
  pid_t releaser = fork();
  if (releaser == 0) {
    usleep(300 * 1000);
    close(holder.release_fd);
    _exit(0);
  }
  close(holder.release_fd);
  int handle = -1;
  EXPECT_EQ(0, Get_File_Lock(kData, 0, handle));
  Release_File_Lock(handle);
  EXPECT_EQ(0, Exit_Code(releaser));
  EXPECT_EQ(0, Exit_Code(holder.pid));
}

TEST(FileLock, TakingAHeldLockAgainDoesNotWait) {
  FakeNas nas;
  int first = -1, second = -1;
  ASSERT_EQ(0, Get_File_Lock(kData, 0, first));
  ASSERT_EQ(0, Get_File_Lock(kData, 0, second));
  EXPECT_NE(first, second);

  Release_File_Lock(first);
  EXPECT_EQ(-1, first);
  EXPECT_TRUE(Held_Elsewhere(nas, kLockFile));
  Release_File_Lock(second);
  EXPECT_FALSE(Held_Elsewhere(nas, kLockFile));

  ASSERT_EQ(0, Get_File_Lock(kData, 0, first));
  Release_File_Lock(first);
}

TEST(FileLock, ForkedChildKeepsTheLockAfterTheParentReleases) {
  FakeNas nas;
  int handle = -1;
  ASSERT_EQ(0, Get_File_Lock(kData, 0, handle));
  int release[2];
  ASSERT_EQ(0, pipe(release));
  pid_t child = fork();
  if (child == 0) {
    close(release[1]);
    char c;
    while (read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(release[0]);
  Release_File_Lock(handle);
  EXPECT_TRUE(Held_Elsewhere(nas, kLockFile));

  close(release[1]);
  EXPECT_EQ(0, Exit_Code(child));
  EXPECT_FALSE(Held_Elsewhere(nas, kLockFile));
}

TEST(FileLock, LockDescriptorIsNotInheritedByCommands) {
  FakeNas nas;
  int handle = -1;
  ASSERT_EQ(0, Get_File_Lock(kData, 0, handle));
  int status = -1;
  ASSERT_EQ(0, Execute_Command_Line(status, "test ! -e /proc/self/fd/%d", handle));
  EXPECT_EQ(0, status);
  Release_File_Lock(handle);
}

}  // namespace
