/*
 * Tests for the restart and check_volume actions and for Shell_Nas_Path. Restart runs the control
 * script under the NAS root with the single argument "reload". It answers success or
 * RESTART_FAILED_LINE from the script's exit status and gives the script a fixed environment
 * whatever the request carried. Check_Volume answers READONLY_VOLUME_LINE only when the app's
 * directory cannot be written. The tests that change the environment, working directory or mounts
 * run the handler in a child process, so the test process keeps its own state.
 */
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conf/app_paths.h"
#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "platform/shell_path.h"
#include "service/service_control.h"
#include "tests/error_env.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

namespace {

// A control script that records its arguments, talks on both output
// streams (which the reload must throw away) and exits with `code`.
void Write_Control_Script(const T_FAKE_NAS& nas, int code) {
  // The script writes its arguments into a file named args in its own directory, which
  // Control_Args then reads. The mode 0755 is needed because the script is run as a command, not
  // read as text.
  nas.Write(CONTROL_SCRIPT_PATH,
            "#!/bin/sh\n"
            "echo \"$@\" > \"$(dirname \"$0\")/args\"\n"
            "echo out; echo err >&2\n"
            "exit " + std::to_string(code) + "\n",
            0755);
}

// The path expects dirname "$0" of the control script to be APP_BASE_DIR/CONTROL, so the two paths
// must stay in step.
std::string Control_Args(const T_FAKE_NAS& nas) {
  return nas.Read(APP_BASE_DIR "/CONTROL/args");
}

}  // namespace

// The CGI process exits with 0 in every case, so failure shows only in the body. A missing script
// is answered just like a script that exits with a nonzero status.
TEST(Restart, AnswersByTheScriptsExitStatus) {
  struct {
    const char* m_pszCase;
    bool m_bScript;
    int m_nExit;
    const char* m_pszBody;
  } cases[] = {
      {"exit 0", true, 0, SUCCESS_LINE},
      {"exit 3", true, 3, RESTART_FAILED_LINE},
      {"no script", false, 0, RESTART_FAILED_LINE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszCase);
    T_FAKE_NAS nas;
    if (c.m_bScript) Write_Control_Script(nas, c.m_nExit);
    T_CGI_RESULT result = nas.Post("act=restart", "");
    EXPECT_EQ(0, result.m_nExitStatus);
    EXPECT_EQ(c.m_pszBody, result.m_strBody);
    // echo "$@" prints the one argument and a newline, so "reload\n" also shows that no further
    // argument was passed.
    if (c.m_bScript) {
      EXPECT_EQ("reload\n", Control_Args(nas));
    }
  }
}

// The request's environment holds the owner's session cookie and every
// header and parameter a caller sent; the control script (and any command)
// gets a fixed one instead: the system's programs, the C locale and the
// system root.
TEST(Restart, ControlScriptGetsAFixedEnvironment) {
  T_FAKE_NAS nas;
  nas.Write(CONTROL_SCRIPT_PATH, "#!/bin/sh\nenv > \"$(dirname \"$0\")/env\"\n", 0755);
  T_CGI_REQUEST request;
  request.m_strMethod = "POST";
  request.m_strQuery = "act=restart";
  // Each of these variables, including a PATH that starts at a directory under the test's control,
  // must be absent from or replaced in what the script sees.
  request.m_vExtraEnv = {"HTTP_X_PLANTED=1", "HTTP_HOST=nas.local", "REMOTE_ADDR=192.0.2.7",
                         "REMOTE_USER=admin", "LD_PRELOAD=", "IFS=x", "ENV=/tmp/planted",
                         "PATH=" + nas.Path("/planted") + ":/usr/bin:/bin", "LANG=de_DE.UTF-8"};
  EXPECT_EQ(SUCCESS_LINE, nas.Run_Cgi(request).m_strBody);
  std::vector<std::string> seen;
  const std::string env = nas.Read(APP_BASE_DIR "/CONTROL/env");
  // Each variable of env's output ends with a newline, so every line is taken, and any text after
  // the last newline is dropped.
  for (size_t pos = 0, nl; (nl = env.find('\n', pos)) != std::string::npos; pos = nl + 1) {
    const std::string line = env.substr(pos, nl - pos);
    // What the shell itself sets for its children.
    if (line.rfind("PWD=", 0) == 0 || line.rfind("SHLVL=", 0) == 0 || line.rfind("_=", 0) == 0)
      continue;
    seen.push_back(line);
  }
  // Sorting makes the check independent of env's output order; the expected vector is already in
  // sorted order (LANG, NAS_ROOT, PATH).
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ((std::vector<std::string>{"LANG=C", "NAS_ROOT=" + nas.Root(),
                                      "PATH=/usr/sbin:/usr/bin:/sbin:/bin"}),
            seen)
      << env;
}

TEST(Restart, CommandThatCannotRunFails) {
  T_FAKE_NAS nas;
  Write_Control_Script(nas, 0);
  T_ERROR_ENV env;
  // The spawn fails, so the script never runs: the absent args file shows that the failure came
  // from starting the command, not from the script.
  env.Fail(T_ERROR_ENV::SPAWN);
  std::string body = Answer_Of(Restart);
  EXPECT_EQ(RESTART_FAILED_LINE, body);
  EXPECT_FALSE(nas.Exists(APP_BASE_DIR "/CONTROL/args"));
}

// The system root comes from the server's environment; a root holding
// blanks, quotes or shell syntax still names the script, and only it.
TEST(Restart, RootWithShellCharactersStillReachesTheScript) {
  T_FAKE_NAS nas;
  // The root holds a blank, a single quote, a $(...) substitution, backticks and double quotes. A
  // shell that read any of them as syntax would create pwned or pwned2 in its working directory.
  const std::string root = "/we ird'$(touch pwned);`touch pwned2` \"dir\"";
  nas.Write(root + CONTROL_SCRIPT_PATH, "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args\"\n",
            0755);
  const std::string full_root = nas.Path(root);
  const std::string cwd = nas.Root();
  // The child sets NAS_ROOT and moves into the NAS root, so a stray touch would leave a file that
  // the Exists checks below can see.
  std::string body = Run_Handler_In_Child([&](O_APP_CGI_AGENT& agent) {
    setenv("NAS_ROOT", full_root.c_str(), 1);
    if (chdir(cwd.c_str()) != 0) return T_STATUS::Error(ERROR_BAD_REQUEST);
    return Restart(agent);
  });
  EXPECT_EQ(SUCCESS_LINE, body);
  EXPECT_EQ("reload\n", nas.Read(root + APP_BASE_DIR "/CONTROL/args"));
  EXPECT_FALSE(nas.Exists("/pwned"));
  EXPECT_FALSE(nas.Exists("/pwned2"));
}

// A root made only of characters the shell takes literally comes back bare. Otherwise the whole
// path is wrapped in single quotes, and a quote inside becomes '\'' (close, escaped quote,
// reopen). An empty root yields the bare path.
TEST(ShellNasPath, QuotesOnlyWhatTheShellWouldRead) {
  struct {
    const char* m_pszRoot;
    const char* m_pszExpected;
  } cases[] = {
      {"", "/usr/local/bin/java"},
      {"/srv/nas-1_root.d/x+y,z@v%w=u:t", "/srv/nas-1_root.d/x+y,z@v%w=u:t/usr/local/bin/java"},
      {"/srv/a b", "'/srv/a b/usr/local/bin/java'"},
      {"/srv/it's", "'/srv/it'\\''s/usr/local/bin/java'"},
      {"/srv/$HOME", "'/srv/$HOME/usr/local/bin/java'"},
      {"/srv/~x", "'/srv/~x/usr/local/bin/java'"},
  };
  // setenv changes the environment of the test process itself, so the earlier NAS_ROOT is put
  // back, or removed if there was none, once the cases are done.
  const char* saved = getenv("NAS_ROOT");
  const std::string saved_root = saved ? saved : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszRoot);
    setenv("NAS_ROOT", c.m_pszRoot, 1);
    EXPECT_EQ(c.m_pszExpected, Shell_Nas_Path(NAS_JAVA_PATH));
  }
  if (saved)
    setenv("NAS_ROOT", saved_root.c_str(), 1);
  else
    unsetenv("NAS_ROOT");
}

// With no app directory the volume cannot be checked and the answer is still success; once the
// directory exists and is writable, the answer is the same.
TEST(CheckVolume, WritableOrUncheckableVolumeIsSuccess) {
  T_FAKE_NAS nas;
  T_CGI_RESULT missing = nas.Get("act=check_volume");
  EXPECT_EQ(0, missing.m_nExitStatus);
  EXPECT_EQ(SUCCESS_LINE, missing.m_strBody);

  nas.Make_Dir(APP_BASE_DIR);
  T_CGI_RESULT writable = nas.Get("act=check_volume");
  EXPECT_EQ(0, writable.m_nExitStatus);
  EXPECT_EQ(SUCCESS_LINE, writable.m_strBody);
}

TEST(CheckVolume, ReadOnlyVolumeIsReported) {
  // Mounted over the app's directory in a mount namespace that ends with
  // the child. The second volume has more blocks than a 32-bit count holds.
  struct {
    const char* m_pszCase;
    const char* m_pszType;  // null: a read-only bind mount of the directory
    const char* m_pszOptions;
  } cases[] = {{"read-only bind mount", nullptr, nullptr},
               {"read-only volume of 20 TiB", "tmpfs", "size=20t"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszCase);
    T_FAKE_NAS nas;
    nas.Make_Dir(APP_BASE_DIR);
    const std::string dir = nas.Path(APP_BASE_DIR);
    // unshare(CLONE_NEWNS) needs privileges. Making / recursively private keeps the mounts from
    // spreading to the parent's namespace. A bind mount is made read-only only by a second remount
    // with MS_RDONLY.
    std::string body = Run_Handler_In_Child([&dir, &c](O_APP_CGI_AGENT& agent) {
      const bool mounted =
          unshare(CLONE_NEWNS) == 0 &&
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
          (c.m_pszType
               ? mount(c.m_pszType, dir.c_str(), c.m_pszType, MS_RDONLY, c.m_pszOptions) == 0
               : mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                     mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr) == 0);
      // Without privileges the child prints a SKIP line as its answer; the parent then skips the
      // case instead of failing it.
      if (!mounted) {
        printf("SKIP: no read-only mount in a private mount namespace: %s", strerror(errno));
        return T_STATUS::Answered();
      }
      return Check_Volume(agent);
    });
    if (body.compare(0, 5, "SKIP:") == 0) GTEST_SKIP() << body;
    EXPECT_EQ(READONLY_VOLUME_LINE, body);
  }
}
