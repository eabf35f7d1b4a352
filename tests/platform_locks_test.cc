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
#include "tests/test_vocabulary.h"

namespace {

const char kLockFile[] = NAS_LOCK_DIR "/usr_local_Parcelyard_tallowcast_kvx_KVX.conf.lock";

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

TEST(FileLock, CompanionFileInTheLockDirectory) {
  FakeNas nas;
  int handle = -1;
  ASSERT_EQ(0, Get_File_Lock(KVX_CONF_PATH, 0, handle));
  EXPECT_NE(-1, handle);
  EXPECT_FALSE(nas.Exists(KVX_CONF_PATH));
  EXPECT_TRUE(nas.Exists(kLockFile));
  EXPECT_TRUE(Lock_Held_Elsewhere(KVX_CONF_PATH));

  int ip_handle = -1;
  ASSERT_EQ(0, Get_File_Lock(IPFILTER_PATH, 0, ip_handle));
  EXPECT_TRUE(nas.Exists(NAS_LOCK_DIR "/tmp_IPFILETER.lock"));
  EXPECT_TRUE(Lock_Held_Elsewhere(IPFILTER_PATH));

  Release_File_Lock(handle);
  EXPECT_EQ(-1, handle);
  EXPECT_FALSE(Lock_Held_Elsewhere(KVX_CONF_PATH));
  EXPECT_TRUE(Lock_Held_Elsewhere(IPFILTER_PATH));
  Release_File_Lock(ip_handle);
  EXPECT_FALSE(Lock_Held_Elsewhere(IPFILTER_PATH));
}

// The web server may start the program with SIGALRM blocked; the wait must
// still end, and the caller's signal mask must come back unchanged.
TEST(FileLock, SecondLockerWaitsThenFails) {
  FakeNas nas;
  T_FOREIGN_LOCK holder(KVX_CONF_PATH);
  sigset_t alarm_only, before, after;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigprocmask(SIG_BLOCK, &alarm_only, &before);
  int handle = -1;
  double start = Now();
  EXPECT_NE(0, Get_File_Lock(KVX_CONF_PATH, 0, handle));
  EXPECT_GE(Now() - start, 2.5);
  EXPECT_EQ(-1, handle);
  sigprocmask(SIG_SETMASK, &before, &after);
  EXPECT_EQ(1, sigismember(&after, SIGALRM));
  EXPECT_EQ(0, holder.Release());

  ASSERT_EQ(0, Get_File_Lock(KVX_CONF_PATH, 0, handle));
  Release_File_Lock(handle);
}

TEST(FileLock, SecondLockerGetsTheLockWhenReleasedInTime) {
  FakeNas nas;
  T_FOREIGN_LOCK holder(KVX_CONF_PATH);
  holder.Release_After(300);
  int handle = -1;
  EXPECT_EQ(0, Get_File_Lock(KVX_CONF_PATH, 0, handle));
  Release_File_Lock(handle);
  EXPECT_EQ(0, holder.Release());
}

TEST(FileLock, TakingAHeldLockAgainDoesNotWait) {
  FakeNas nas;
  int first = -1, second = -1;
  ASSERT_EQ(0, Get_File_Lock(KVX_CONF_PATH, 0, first));
  ASSERT_EQ(0, Get_File_Lock(KVX_CONF_PATH, 0, second));
  EXPECT_NE(first, second);

  Release_File_Lock(first);
  EXPECT_EQ(-1, first);
  EXPECT_TRUE(Lock_Held_Elsewhere(KVX_CONF_PATH));
  Release_File_Lock(second);
  EXPECT_FALSE(Lock_Held_Elsewhere(KVX_CONF_PATH));

  ASSERT_EQ(0, Get_File_Lock(KVX_CONF_PATH, 0, first));
  Release_File_Lock(first);
}

TEST(FileLock, ForkedChildKeepsTheLockAfterTheParentReleases) {
  FakeNas nas;
  int handle = -1;
  ASSERT_EQ(0, Get_File_Lock(KVX_CONF_PATH, 0, handle));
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
  EXPECT_TRUE(Lock_Held_Elsewhere(KVX_CONF_PATH));

  close(release[1]);
  EXPECT_EQ(0, Exit_Code(child));
  EXPECT_FALSE(Lock_Held_Elsewhere(KVX_CONF_PATH));
}

TEST(FileLock, LockDescriptorIsNotInheritedByCommands) {
  FakeNas nas;
  int handle = -1;
  ASSERT_EQ(0, Get_File_Lock(KVX_CONF_PATH, 0, handle));
  int status = -1;
  ASSERT_EQ(0, Execute_Command_Line(status, "test ! -e /proc/self/fd/%d", handle));
  EXPECT_EQ(0, status);
  Release_File_Lock(handle);
}

}  // namespace
