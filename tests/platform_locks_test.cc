#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/nas/commands.h"
#include "platform/nas/file_lock.h"
#include "platform/nas_path_values.h"
#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

const char kLockFile[] = NAS_LOCK_DIR "/usr_local_Parcelyard_tallowcast_kvx_KVX.conf.lock";

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The names in a directory under the root, "." and ".." left out.
std::vector<std::string> Entries(const T_FAKE_NAS& nas, const std::string& nas_dir) {
  std::vector<std::string> names;
  DIR* dir = opendir(nas.Path(nas_dir).c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// Get_File_Lock's result in a child that may not wait longer than a few
// seconds: a lock file that blocks its opener fails instead of hanging.
int Lock_Result_In_Child(const char* nas_path) {
  return Run_In_Child([nas_path] {
           alarm(10);
           int handle = -1;
           const int rc = Get_File_Lock(nas_path, 0, handle);
           _exit(rc == 0 && handle != -1 ? 0 : 1);
         }).m_nExitStatus;
}

const uid_t kStranger = 4711;

TEST(FileLock, CompanionFileInTheLockDirectory) {
  T_FAKE_NAS nas;
  int handle = -1;
  ASSERT_EQ(0, Get_File_Lock(KVX_CONF_PATH, 0, handle));
  EXPECT_NE(-1, handle);
  EXPECT_FALSE(nas.Exists(KVX_CONF_PATH));
  EXPECT_TRUE(nas.Exists(kLockFile));
  EXPECT_TRUE(Lock_Held_Elsewhere(KVX_CONF_PATH));

  int ip_handle = -1;
  ASSERT_EQ(0, Get_File_Lock(DEVICE_LIST_PATH, 0, ip_handle));
  EXPECT_TRUE(nas.Exists(NAS_LOCK_DIR "/tmp_IPFILETER.lock"));
  EXPECT_TRUE(Lock_Held_Elsewhere(DEVICE_LIST_PATH));

  Release_File_Lock(handle);
  EXPECT_EQ(-1, handle);
  EXPECT_FALSE(Lock_Held_Elsewhere(KVX_CONF_PATH));
  EXPECT_TRUE(Lock_Held_Elsewhere(DEVICE_LIST_PATH));
  Release_File_Lock(ip_handle);
  EXPECT_FALSE(Lock_Held_Elsewhere(DEVICE_LIST_PATH));
}

// The web server may start the program with SIGALRM blocked; the wait must
// still end, and the caller's signal mask must come back unchanged.
TEST(FileLock, SecondLockerWaitsThenFails) {
  T_FAKE_NAS nas;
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
  T_FAKE_NAS nas;
  T_FOREIGN_LOCK holder(KVX_CONF_PATH);
  holder.Release_After(300);
  int handle = -1;
  EXPECT_EQ(0, Get_File_Lock(KVX_CONF_PATH, 0, handle));
  Release_File_Lock(handle);
  EXPECT_EQ(0, holder.Release());
}

TEST(FileLock, GuardReleasesWhenItsScopeEnds) {
  T_FAKE_NAS nas;
  {
    T_FILE_LOCK lock;
    ASSERT_TRUE(lock.Take(KVX_CONF_PATH));
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(Lock_Held_Elsewhere(KVX_CONF_PATH));
  }
  EXPECT_FALSE(Lock_Held_Elsewhere(KVX_CONF_PATH));

  T_FILE_LOCK lock;
  ASSERT_TRUE(lock.Take(KVX_CONF_PATH));
  lock.Release();
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(Lock_Held_Elsewhere(KVX_CONF_PATH));
}

TEST(FileLock, ForkedChildKeepsTheLockAfterTheParentReleases) {
  T_FAKE_NAS nas;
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
  EXPECT_EQ(0, Wait_For_Child(child, "the child that kept the lock"));
  EXPECT_FALSE(Lock_Held_Elsewhere(KVX_CONF_PATH));
}

TEST(FileLock, LockDescriptorIsNotInheritedByCommands) {
  T_FAKE_NAS nas;
  int handle = -1;
  ASSERT_EQ(0, Get_File_Lock(KVX_CONF_PATH, 0, handle));
  int status = -1;
  ASSERT_EQ(0, Execute_Command_Line(status, "test ! -e /proc/self/fd/%d", handle));
  EXPECT_EQ(0, status);
  Release_File_Lock(handle);
}

// Another local user may get to the lock directory first (it lies in a
// directory that every user may write, emptied at boot). A directory that
// is not a real one, or that others than its owner may write, is not used
// at all: the request answers 5006 and nothing is made in it.
TEST(FileLock, RefusesALockDirectoryOthersControl) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a directory to another user";
  const struct {
    const char* m_pszWhat;
    std::function<void(const T_FAKE_NAS&)> m_fnPlant;
    const char* m_pszWatched;  // the directory that must stay empty
  } cases[] = {
      {"a link to another directory",
       [](const T_FAKE_NAS& nas) {
         nas.Make_Dir("/planted");
         nas.Make_Dir("/var/lock");
         ASSERT_EQ(0, symlink(nas.Path("/planted").c_str(), nas.Path(NAS_LOCK_DIR).c_str()));
       },
       "/planted"},
      {"writable by its group",
       [](const T_FAKE_NAS& nas) {
         nas.Make_Dir(NAS_LOCK_DIR);
         ASSERT_EQ(0, chmod(nas.Path(NAS_LOCK_DIR).c_str(), 0775));
       },
       NAS_LOCK_DIR},
      {"writable by all, sticky",
       [](const T_FAKE_NAS& nas) {
         nas.Make_Dir(NAS_LOCK_DIR);
         ASSERT_EQ(0, chmod(nas.Path(NAS_LOCK_DIR).c_str(), 01777));
       },
       NAS_LOCK_DIR},
      {"a file", [](const T_FAKE_NAS& nas) { nas.Write(NAS_LOCK_DIR, ""); }, "/var/lock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    T_FAKE_NAS nas;
    Install_Conf(nas, "server_name = Den\nfolders = /volume1/Music,", "Music\n");
    c.m_fnPlant(nas);
    const std::vector<std::string> before = Entries(nas, c.m_pszWatched);
    int handle = -1;
    EXPECT_NE(0, Get_File_Lock(KVX_CONF_PATH, 0, handle));
    EXPECT_EQ(-1, handle);
    if (handle != -1) Release_File_Lock(handle);
    EXPECT_EQ(CONF_FILES_LINE, nas.Get("act=get").m_strBody);
    EXPECT_EQ(before, Entries(nas, c.m_pszWatched));
  }
}

// prepare-nas gives the lock directory to the web server's user, and the
// program may still be run as root (a maintenance script). Root uses that
// user's directory, but no link planted there leads it to make or change
// a file, and it makes its lock files where no name stands. Any other user
// refuses a directory of another user's, who could remove its lock files
// under it.
TEST(FileLock, AnotherUsersLockDirectoryServesRootAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a directory to another user";
  T_FAKE_NAS nas;
  Install_Conf(nas, "server_name = Den\nfolders = /volume1/Music,", "Music\n");
  nas.Make_Dir(NAS_LOCK_DIR);
  ASSERT_EQ(0, chmod(nas.Path(NAS_LOCK_DIR).c_str(), 0755));
  ASSERT_EQ(0, chown(nas.Path(NAS_LOCK_DIR).c_str(), kStranger, kStranger));

  const T_CHILD_RESULT third = Run_In_Child([] {
    if (setgid(kStranger + 1) != 0 || setuid(kStranger + 1) != 0) _exit(2);
    int handle = -1;
    _exit(Get_File_Lock(KVX_CONF_PATH, 0, handle) == 0 ? 0 : 1);
  });
  EXPECT_EQ(1, third.m_nExitStatus) << "a third user's request uses it";
  EXPECT_TRUE(Entries(nas, NAS_LOCK_DIR).empty());

  EXPECT_EQ(0, Lock_Result_In_Child(KVX_CONF_PATH));
  struct stat made;
  ASSERT_EQ(0, lstat(nas.Path(kLockFile).c_str(), &made));
  EXPECT_TRUE(S_ISREG(made.st_mode));
  EXPECT_EQ(0u, made.st_uid);
  EXPECT_EQ(0644u, made.st_mode & 07777);
  EXPECT_NE(CONF_FILES_LINE, nas.Get("act=get").m_strBody);
  const T_CHILD_RESULT owner = Run_In_Child([] {
    if (setgid(kStranger) != 0 || setuid(kStranger) != 0) _exit(2);
    int handle = -1;
    _exit(Get_File_Lock(KVX_CONF_PATH, 0, handle) == 0 ? 0 : 1);
  });
  EXPECT_EQ(0, owner.m_nExitStatus) << "the owner cannot use root's lock file";

  // The owner plants links where root would make or open lock files.
  nas.Write("/etc/victim", "keep", 0600);
  const std::string share_lock =
      NAS_LOCK_DIR "/usr_local_Parcelyard_tallowcast_kvx_SHARE.conf.lock";
  for (const auto& planted : {std::make_pair(std::string(kLockFile), "/etc/victim"),
                              std::make_pair(share_lock, "/etc/made-by-root")}) {
    unlink(nas.Path(planted.first).c_str());
    ASSERT_EQ(0, symlink(nas.Path(planted.second).c_str(), nas.Path(planted.first).c_str()));
  }
  EXPECT_EQ(1, Lock_Result_In_Child(KVX_CONF_PATH));
  EXPECT_EQ(1, Lock_Result_In_Child(SHARE_CONF_PATH));
  EXPECT_EQ("keep", nas.Read("/etc/victim"));
  EXPECT_FALSE(nas.Exists("/etc/made-by-root"));
}

// A lock file is never opened through a link (a root request would create
// or lock the file it points to), and a FIFO or a directory in its place
// fails the call rather than blocking it.
TEST(FileLock, RefusesALockFileThatIsNoRegularFile) {
  const std::string lock_file = kLockFile;
  const struct {
    const char* m_pszWhat;
    std::function<void(const T_FAKE_NAS&)> m_fnPlant;
  } cases[] = {
      {"a link to a missing file",
       [&lock_file](const T_FAKE_NAS& nas) {
         nas.Make_Dir("/etc");
         nas.Make_Dir(NAS_LOCK_DIR);
         ASSERT_EQ(0, symlink(nas.Path("/etc/victim").c_str(), nas.Path(lock_file).c_str()));
       }},
      {"a link to a file",
       [&lock_file](const T_FAKE_NAS& nas) {
         nas.Write("/etc/victim", "keep");
         nas.Make_Dir(NAS_LOCK_DIR);
         ASSERT_EQ(0, symlink(nas.Path("/etc/victim").c_str(), nas.Path(lock_file).c_str()));
       }},
      {"a FIFO",
       [&lock_file](const T_FAKE_NAS& nas) {
         nas.Make_Dir(NAS_LOCK_DIR);
         ASSERT_EQ(0, mkfifo(nas.Path(lock_file).c_str(), 0644));
       }},
      {"a directory", [&lock_file](const T_FAKE_NAS& nas) { nas.Make_Dir(lock_file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    T_FAKE_NAS nas;
    c.m_fnPlant(nas);
    const bool victim = nas.Exists("/etc/victim");
    EXPECT_EQ(1, Lock_Result_In_Child(KVX_CONF_PATH));
    EXPECT_EQ(victim, nas.Exists("/etc/victim"));
    if (victim) {
      EXPECT_EQ("keep", nas.Read("/etc/victim"));
    }
  }
}

// The web server may run the program as an unprivileged user while a
// request of root's (a maintenance script) made the lock files first, both
// under a strict umask.
TEST(FileLock, LockFilesOfRootServeEveryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a request as another user";
  T_FAKE_NAS nas;
  nas.Make_Dir("/var/lock");
  const mode_t old_umask = umask(077);
  int handle = -1;
  const int rc = Get_File_Lock(KVX_CONF_PATH, 0, handle);
  umask(old_umask);
  ASSERT_EQ(0, rc);
  Release_File_Lock(handle);
  struct stat dir, file;
  ASSERT_EQ(0, lstat(nas.Path(NAS_LOCK_DIR).c_str(), &dir));
  ASSERT_EQ(0, lstat(nas.Path(kLockFile).c_str(), &file));
  EXPECT_EQ(0755u, dir.st_mode & 07777);
  EXPECT_EQ(0644u, file.st_mode & 07777);

  T_CHILD_RESULT stranger = Run_In_Child([] {
    if (setgid(kStranger) != 0 || setuid(kStranger) != 0) _exit(2);
    int held = -1;
    _exit(Get_File_Lock(KVX_CONF_PATH, 0, held) == 0 ? 0 : 1);
  });
  EXPECT_EQ(0, stranger.m_nExitStatus);
}

}  // namespace
