#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json-c/json.h>

#include "conf/app_paths.h"
#include "platform/nas/commands.h"
#include "platform/nas_path_values.h"
#include "scan/check_scanning.h"
#include "scan/rebuild_db.h"
#include "scan/scanner_probe.h"
#include "tests/conf_crash_fixture.h"
#include "tests/error_env.h"
#include "tests/fake_nas.h"
#include "tests/fault_points.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

extern char** environ;

namespace {

const char kScannerCommand[] =
    NAS_JAVA_PATH " -Xmx48M -Xss2048k \t\t\t\t\t-cp " SCANNER_TAG_JAR_PATH ":" KVX_JAR_PATH
    " \t\t\t\t\t-Djna.library.path=" SCANNER_LIBRARY_DIR " " SCANNER_CLASS " >/dev/null 2>&1";

// Every test on this machine that starts a fake scanner or needs none to
// run takes this lock, whichever worktree it was built in (the shell tests
// through scripts/lib/sandbox.sh, which states it), unless it runs with a
// process list of its own: as the first process of its own process
// namespace (CMakeLists.txt), it sees no other test's scanner.
const char kMachineScannerLock[] = SCANNER_TESTS_LOCK;

const char kScannerRecords[] = "/scanner";

struct T_SCANNER_START {
  pid_t m_nPid = 0;       // the fake scanner
  pid_t m_nShellPid = 0;  // the shell that runs its command line
};

std::string Read_Text(const std::string& path) {
  std::string text;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
  fclose(file);
  return text;
}

// Fields of /proc/PID/stat after the command name: 0 state, 1 ppid,
// 2 process group, 3 session. Empty when the process is gone.
std::vector<std::string> Stat_Fields(pid_t pid) {
  const std::string stat = Read_Text("/proc/" + std::to_string(pid) + "/stat");
  std::vector<std::string> fields;
  size_t pos = stat.rfind(')');
  if (pos == std::string::npos) return fields;
  pos += 2;
  while (pos < stat.size()) {
    size_t end = stat.find(' ', pos);
    if (end == std::string::npos) end = stat.size();
    fields.push_back(stat.substr(pos, end - pos));
    pos = end + 1;
  }
  return fields;
}

char State_Of(pid_t pid) {
  std::vector<std::string> fields = Stat_Fields(pid);
  return fields.empty() ? 0 : fields[0][0];
}

bool Is_Running(pid_t pid) {
  char state = State_Of(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

pid_t Session_Of(pid_t pid) {
  std::vector<std::string> fields = Stat_Fields(pid);
  return fields.size() > 3 ? atoi(fields[3].c_str()) : -1;
}

std::map<int, std::string> Descriptors_Of(pid_t pid) {
  std::map<int, std::string> fds;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(dir.c_str());
  if (!d) return fds;
  while (dirent* entry = readdir(d)) {
    if (entry->d_name[0] == '.') continue;
    char target[4096];
    ssize_t n = readlink((dir + "/" + entry->d_name).c_str(), target, sizeof target);
    fds[atoi(entry->d_name)] = n < 0 ? "?" : std::string(target, n);
  }
  closedir(d);
  return fds;
}

std::string Process_List() {
  std::string list;
  FILE* ps = popen("/bin/ps aux", "r");
  if (!ps) return list;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, ps)) > 0) list.append(buf, n);
  pclose(ps);
  return list;
}

// What the probe finds: a listed process whose line holds the class name
// and not the word grep.
bool Scanner_Listed() {
  const std::string list = Process_List();
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = list.find('\n', pos);
    if (end == std::string::npos) end = list.size();
    const std::string line = list.substr(pos, end - pos);
    if (line.find(SCANNER_CLASS) != std::string::npos && line.find("grep") == std::string::npos)
      return true;
    pos = end + 1;
  }
  return false;
}

template <typename Done>
bool Wait_Until(Done done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    usleep(10000);
  }
  return done();
}

std::vector<pid_t> Children_Of(pid_t parent) {
  std::vector<pid_t> children;
  DIR* d = opendir("/proc");
  if (!d) return children;
  while (dirent* entry = readdir(d)) {
    pid_t pid = atoi(entry->d_name);
    if (pid <= 0) continue;
    std::vector<std::string> fields = Stat_Fields(pid);
    if (fields.size() > 1 && atoi(fields[1].c_str()) == parent) children.push_back(pid);
  }
  closedir(d);
  return children;
}

// The test process adopts whatever its requests leave behind (the scan
// child, the shell and the fake scanner), so it can end all of it, and
// only it, whatever a test did.
void End_Descendants() {
  for (int round = 0; round < 100; ++round) {
    std::vector<pid_t> children = Children_Of(getpid());
    if (children.empty()) return;
    for (pid_t child : children) {
      pid_t group = getpgid(child);
      if (group > 0 && group != getpgrp())
        kill(-group, SIGKILL);
      else
        kill(child, SIGKILL);
    }
    for (pid_t child : children) waitpid(child, nullptr, 0);
  }
}

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getpid() != 1) {
      m_nMachineLock = open(kMachineScannerLock, O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
      ASSERT_GE(m_nMachineLock, 0);
      ASSERT_EQ(0, flock(m_nMachineLock, LOCK_EX));
    }
    ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
    ASSERT_FALSE(Scanner_Listed()) << "a library scanner already runs on this machine";

    Install_Conf(m_nas, "server_name = Den\nfolders = /volume1/Music,\n", "Music\n");
    m_nas.Write(NAS_CONF_PATH, "[Basic]\nDateFormat = 3\nTimeFormat = 1\n");
    m_nas.Make_Dir(kScannerRecords);
    const std::string records = m_nas.Path(kScannerRecords);
    m_nas.Write(NAS_JAVA_PATH,
                "#!/bin/sh\n"
                "rec='" + records + "'\n"
                "cat /proc/$PPID/cmdline > \"$rec/cmdline.$$\"\n"
                "ls -l /proc/$PPID/fd > \"$rec/shell_fds.$$\"\n"
                "echo \"$$ $PPID\" >> \"$rec/starts\"\n"
                "sleep 15\n",
                0755);
  }

  void TearDown() override {
    End_Descendants();
    if (m_nMachineLock >= 0) close(m_nMachineLock);
  }

  std::vector<T_SCANNER_START> Scanner_Starts() const {
    std::vector<T_SCANNER_START> starts;
    const std::string text = m_nas.Read(std::string(kScannerRecords) + "/starts");
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) break;
      T_SCANNER_START start;
      if (sscanf(text.c_str() + pos, "%d %d", &start.m_nPid, &start.m_nShellPid) == 2)
        starts.push_back(start);
      pos = end + 1;
    }
    return starts;
  }

  T_SCANNER_START Wait_For_Scanner() const {
    Wait_Until([this] { return !Scanner_Starts().empty(); });
    std::vector<T_SCANNER_START> starts = Scanner_Starts();
    return starts.empty() ? T_SCANNER_START() : starts.front();
  }

  std::string Record(const char* kind, pid_t pid) const {
    return m_nas.Read(std::string(kScannerRecords) + "/" + kind + "." + std::to_string(pid));
  }

  T_FAKE_NAS m_nas;
  int m_nMachineLock = -1;
};

TEST_F(ScannerTest, ScanStartsScannerAndAnswersLikeGet) {
  const time_t before = time(nullptr);
  T_CGI_RESULT scan = m_nas.Post("act=scan", "");
  const time_t after = time(nullptr);
  EXPECT_EQ(0, scan.m_nExitStatus);

  // The response ended while the scanner goes on.
  T_SCANNER_START start = Wait_For_Scanner();
  ASSERT_NE(0, start.m_nPid) << "the scanner was not started";
  EXPECT_TRUE(Is_Running(start.m_nPid));

  std::string stamp = m_nas.Read(DBINFO_PATH);
  ASSERT_FALSE(stamp.empty());
  const long stamped = atol(stamp.c_str());
  EXPECT_EQ(std::to_string(stamped) + "\n", stamp);
  EXPECT_LE(before, stamped);
  EXPECT_GE(after, stamped);

  EXPECT_EQ(m_nas.Get("act=get").m_strBody, scan.m_strBody);
  EXPECT_NE(std::string::npos, scan.m_strBody.find("\"Time\": " + std::to_string(stamped) + ","));

  std::string command = kScannerCommand;
  for (size_t pos = command.find("/usr/local/"); pos != std::string::npos;
       pos = command.find("/usr/local/", pos + m_nas.Root().size() + 1))
    command.insert(pos, m_nas.Root());
  EXPECT_EQ(std::string("sh\0-c\0", 6) + command + std::string(1, '\0'),
            Record("cmdline", start.m_nPid));
}

TEST_F(ScannerTest, ScanChildIsDetachedAndKeepsOnlyTheLock) {
  m_nas.Post("act=scan", "");
  T_SCANNER_START start = Wait_For_Scanner();
  ASSERT_NE(0, start.m_nPid) << "the scanner was not started";

  // The scan child leads a session of its own, which the scanner shares.
  const pid_t session = Session_Of(start.m_nPid);
  EXPECT_NE(getsid(0), session);
  EXPECT_EQ(session, Session_Of(start.m_nShellPid));
  EXPECT_EQ(session, Session_Of(session));
  EXPECT_EQ(std::string(TALLOWCAST_CHECKED_CGI) + std::string(1, '\0'),
            Read_Text("/proc/" + std::to_string(session) + "/cmdline"));

  std::map<int, std::string> fds = Descriptors_Of(session);
  std::map<int, std::string> expected = {{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
  for (const auto& fd : fds)
    if (fd.first > 2)
      expected[fd.first] =
          m_nas.Path(NAS_LOCK_DIR "/usr_local_Parcelyard_tallowcast_kvx_sample.db.lock");
  EXPECT_EQ(expected, fds);
  EXPECT_EQ(4u, fds.size());

  // What the scanner's shell got from the child.
  const std::string shell_fds = Record("shell_fds", start.m_nPid);
  size_t entries = 0;
  for (size_t pos = shell_fds.find(" -> "); pos != std::string::npos;
       pos = shell_fds.find(" -> ", pos + 1)) {
    ++entries;
    EXPECT_EQ(0, shell_fds.compare(pos, 14, " -> /dev/null\n")) << shell_fds;
  }
  EXPECT_LE(3u, entries) << shell_fds;
  for (const char* fd : {" 0 -> ", " 1 -> ", " 2 -> "})
    EXPECT_NE(std::string::npos, shell_fds.find(fd)) << shell_fds;
}

TEST_F(ScannerTest, ScanWhileScannerRunsAnswersScanning) {
  m_nas.Post("act=scan", "");
  ASSERT_NE(0, Wait_For_Scanner().m_nPid) << "the scanner was not started";
  const std::string dbinfo = "1600000000\n1\n2\n3\n";
  m_nas.Write(DBINFO_PATH, dbinfo);

  // The child still holds the sample.db lock: a scan that took the lock
  // would answer 5008.
  T_CGI_RESULT again = m_nas.Post("act=scan", "");
  EXPECT_EQ(0, again.m_nExitStatus);
  EXPECT_EQ(SCANNING_LINE, again.m_strBody);
  EXPECT_EQ(dbinfo, m_nas.Read(DBINFO_PATH));
  EXPECT_EQ(1u, Scanner_Starts().size());

  T_CGI_RESULT check = m_nas.Get("act=checkscanning");
  EXPECT_EQ(0, check.m_nExitStatus);
  EXPECT_EQ(
      "{ \"success\": true, \"scanning\" : true, \"name\" : \"Den\", \"time\" : 1600000000, "
      "\"DateFormat\" : 3, \"TimeFormat\" : 1, \"Music\" : \"1\", \"Photo\" : \"2\", "
      "\"Video\" : \"3\"}",
      check.m_strBody);
}

TEST_F(ScannerTest, LockHeldByScanChildAnswersBuildingDatabase) {
  m_nas.Post("act=scan", "");
  T_SCANNER_START start = Wait_For_Scanner();
  ASSERT_NE(0, start.m_nPid) << "the scanner was not started";

  // Keep the child, and so its sample.db lock, while nothing in the
  // process list names the scanner any more: the stopped child cannot
  // collect its shell, whose line then carries no command.
  const pid_t child = Session_Of(start.m_nPid);
  ASSERT_GT(child, 0);
  ASSERT_EQ(0, kill(child, SIGSTOP));
  ASSERT_TRUE(Wait_Until([child] { return State_Of(child) == 'T'; }));
  kill(start.m_nShellPid, SIGKILL);
  kill(start.m_nPid, SIGKILL);
  ASSERT_TRUE(Wait_Until([] { return !Scanner_Listed(); }));

  T_CGI_RESULT again = m_nas.Post("act=scan", "");
  EXPECT_EQ(0, again.m_nExitStatus);
  EXPECT_EQ(BUILDING_DB_LINE, again.m_strBody);
  EXPECT_EQ(1u, Scanner_Starts().size());
}

TEST_F(ScannerTest, FailedForkAnswers5035AndFreesTheLock) {
  const std::string dbinfo = m_nas.Read(DBINFO_PATH);
  std::string body;
  {
    T_ERROR_ENV env;
    env.Fail(T_ERROR_ENV::FORK);
    body = Answer_Of(Rebuild_DB);
  }
  EXPECT_EQ("{ \"success\": false, \"error_code\": 5035, \"error_msg\": \"fork failed.\" }\n",
            body);
  EXPECT_EQ(dbinfo, m_nas.Read(DBINFO_PATH));

  m_nas.Post("act=scan", "");
  EXPECT_NE(0, Wait_For_Scanner().m_nPid) << "the sample.db lock stayed taken";
}

// The start time replaces DBINFO as a whole before the scanner starts. A
// FIFO or a directory in its place answers 5006 at once (the shell's
// redirection would wait on a FIFO for ever, its child holding the library
// lock), and a full volume answers 5006 with the old DBINFO kept, not
// success with an empty one. No scanner starts, and the lock is free.
TEST_F(ScannerTest, StampThatCannotBeWrittenFailsTheScan) {
  const std::string dbinfo = m_nas.Read(DBINFO_PATH);
  const struct {
    const char* m_pszWhat;
    std::function<void()> m_fnPlant;  // null: the volume is full
  } cases[] = {
      {"a FIFO", [this] { ASSERT_EQ(0, mkfifo(m_nas.Path(DBINFO_PATH).c_str(), 0644)); }},
      {"a directory", [this] { m_nas.Make_Dir(DBINFO_PATH); }},
      {"a full volume", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    std::string body;
    if (c.m_fnPlant) {
      ASSERT_EQ(0, unlink(m_nas.Path(DBINFO_PATH).c_str()));
      c.m_fnPlant();
      T_CGI_REQUEST request;
      request.m_strQuery = "act=scan";
      request.m_strMethod = "POST";
      request.m_vWrapper = {"timeout", "-s", "KILL", "20"};
      body = m_nas.Run_Cgi(request).m_strBody;
    } else {
      T_ERROR_ENV env;
      env.Fail(T_ERROR_ENV::WRITE);
      body = Answer_Of(Rebuild_DB);
    }
    EXPECT_EQ(CONF_FILES_LINE, body);
    EXPECT_TRUE(Wait_Until([] { return !Lock_Held_Elsewhere(SAMPLE_DB_PATH); }));
    EXPECT_TRUE(Scanner_Starts().empty());
    EXPECT_FALSE(m_nas.Exists(DBINFO_PATH ".tmp"));
    if (!c.m_fnPlant) {
      EXPECT_EQ(dbinfo, m_nas.Read(DBINFO_PATH));
    }
    rmdir(m_nas.Path(DBINFO_PATH).c_str());
    unlink(m_nas.Path(DBINFO_PATH).c_str());
    m_nas.Write(DBINFO_PATH, dbinfo);
  }
  m_nas.Post("act=scan", "");
  EXPECT_NE(0, Wait_For_Scanner().m_nPid) << "no scan starts after the failed ones";
}

#ifdef TALLOWCAST_STATIC_CGI
// A scan with each of its file calls failed in turn (tests/fault_points.h),
// with a scanner that is done at once: DBINFO is its old content or the
// new stamp alone, never emptied; a scan that answers success has stamped
// it, one that could not stamp it does not answer success; the library
// lock is never kept by a child that cannot finish; the configuration is
// untouched. Prints how many fault points it checked.
TEST_F(ScannerTest, ScanSurvivesEachFailingFileCall) {
  m_nas.Write(NAS_JAVA_PATH, "#!/bin/sh\nexit 0\n", 0755);
  const std::string dbinfo = m_nas.Read(DBINFO_PATH);
  const std::string conf = m_nas.Read(KVX_CONF_PATH) + "|" + m_nas.Read(SHARE_CONF_PATH);
  const std::string get = m_nas.Get("act=get").m_strBody;
  T_CGI_REQUEST scan;
  scan.m_pszProgram = Crash_Test_Program();
  scan.m_strQuery = "act=scan";
  scan.m_strMethod = "POST";
  auto scan_done = [] { return !Lock_Held_Elsewhere(SAMPLE_DB_PATH); };
  auto reset = [&] {
    ASSERT_TRUE(Wait_Until(scan_done));
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    unlink(m_nas.Path(DBINFO_PATH ".tmp").c_str());
    m_nas.Write(DBINFO_PATH, dbinfo);
  };
  // Every lock file made, so that every run makes the same calls.
  ASSERT_EQ(0u, m_nas.Run_Cgi(scan).m_strBody.find("{ \"success\": true, \"name\""));
  reset();
  const std::vector<T_FILE_CALL> calls = Record_File_Calls(m_nas, scan);
  size_t points = 0, failing = 0;
  for (const T_FILE_CALL& call : calls) {
    for (int error : call.m_vErrors) {
      reset();
      const T_FAULTED_RUN run = Run_With_Fault(m_nas, scan, call, error);
      ++points;
      const std::string& body = run.m_cgiResult.m_strBody;
      std::string wrong;
      if (!run.m_bReached) wrong += "the request did not reach it; ";
      if (!Wait_Until(scan_done)) wrong += "the library lock stays held; ";
      const std::string now = m_nas.Read(DBINFO_PATH);
      const bool stamped = now.size() > 1 && now.back() == '\n' &&
                           now.find_first_not_of("0123456789") == now.size() - 1;
      if (now != dbinfo && !stamped) wrong += "DBINFO is neither as it was nor a stamp; ";
      const bool succeeded = body.find("{ \"success\": true") == 0;
      if (succeeded && (!stamped || body.find("\"Time\": " + now.substr(0, now.size() - 1) +
                                               ",") == std::string::npos))
        wrong += "success without the new stamp; ";
      if (m_nas.Read(KVX_CONF_PATH) + "|" + m_nas.Read(SHARE_CONF_PATH) != conf)
        wrong += "the configuration changed; ";
      m_nas.Write(DBINFO_PATH, dbinfo);
      if (m_nas.Get("act=get").m_strBody != get) wrong += "the next get answers otherwise; ";
      if (wrong.empty()) continue;
      if (++failing <= 5)
        ADD_FAILURE() << Fault_Name(call, error) << ": " << wrong << "\n  answer: " << body
                      << "\n  DBINFO: " << now;
    }
  }
  reset();
  printf("fault test: scan: %zu file calls, %zu fault points checked, %zu failing\n",
         calls.size(), points, failing);
  EXPECT_EQ(0u, failing);
}
#endif  // TALLOWCAST_STATIC_CGI

// The configuration is read after the scanner has been launched, so its
// failure is answered while the scan goes on.
TEST_F(ScannerTest, UnreadableConfigurationAfterLaunchAnswers5006) {
  ASSERT_EQ(0, unlink(m_nas.Path(SHARE_CONF_PATH).c_str()));
  T_CGI_RESULT scan = m_nas.Post("act=scan", "");
  EXPECT_EQ(0, scan.m_nExitStatus);
  EXPECT_EQ(
      "{ \"success\": false, \"error_code\": 5006, \"error_msg\": \"Can't open configure "
      "files\" }\n",
      scan.m_strBody);
  T_SCANNER_START start = Wait_For_Scanner();
  ASSERT_NE(0, start.m_nPid) << "the scanner was not started";
  EXPECT_TRUE(Is_Running(start.m_nPid));
}

TEST_F(ScannerTest, CheckScanningWithoutScannerWritesValidJson) {
  struct {
    const char* m_pszCase;
    const char* m_pszName;
    const char* m_pszDbInfo;
    const char* m_pszBody;
    const char* m_pszMusic;
  } cases[] = {
      {"plain", "Den", "1700000000\n12\n34\n56\n",
       "{ \"success\": true, \"scanning\" : false, \"name\" : \"Den\", \"time\" : 1700000000, "
       "\"DateFormat\" : 3, \"TimeFormat\" : 1, \"Music\" : \"12\", \"Photo\" : \"34\", "
       "\"Video\" : \"56\"}",
       "12"},
      {"quote and backslash", "Den \"A\" \\ B/C", "1700000000\n12\n34\n56\n",
       "{ \"success\": true, \"scanning\" : false, \"name\" : \"Den \\\"A\\\" \\\\ B/C\", "
       "\"time\" : 1700000000, \"DateFormat\" : 3, \"TimeFormat\" : 1, \"Music\" : \"12\", "
       "\"Photo\" : \"34\", \"Video\" : \"56\"}",
       "12"},
      {"carriage returns and a tab", "Den", "1700000000\r\n12\t\r\n34\r\n56\r\n",
       "{ \"success\": true, \"scanning\" : false, \"name\" : \"Den\", \"time\" : 1700000000, "
       "\"DateFormat\" : 3, \"TimeFormat\" : 1, \"Music\" : \"12\\t\\r\", \"Photo\" : "
       "\"34\\r\", \"Video\" : \"56\\r\"}",
       "12\t\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszCase);
    m_nas.Write(KVX_CONF_PATH, std::string("server_name = ") + c.m_pszName + "\n");
    m_nas.Write(DBINFO_PATH, c.m_pszDbInfo);
    T_CGI_RESULT check = m_nas.Get("act=checkscanning");
    EXPECT_EQ(0, check.m_nExitStatus);
    EXPECT_EQ(c.m_pszBody, check.m_strBody);

    json_object* parsed = json_tokener_parse(check.m_strBody.c_str());
    ASSERT_NE(nullptr, parsed);
    json_object* name = nullptr;
    json_object* music = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(parsed, "name", &name));
    ASSERT_TRUE(json_object_object_get_ex(parsed, "Music", &music));
    EXPECT_STREQ(c.m_pszName, json_object_get_string(name));
    EXPECT_STREQ(c.m_pszMusic, json_object_get_string(music));
    json_object_put(parsed);
  }
}

// The rules themselves are Time_Value's; this shows checkscanning uses them.
TEST_F(ScannerTest, CheckScanningReadsTheTimeLikeAtoi) {
  m_nas.Write(DBINFO_PATH, "  -42 days\n");
  T_CGI_RESULT check = m_nas.Get("act=checkscanning");
  EXPECT_NE(std::string::npos, check.m_strBody.find("\"time\" : -42, ")) << check.m_strBody;
}

TEST_F(ScannerTest, LargeProcessListGivesTheRightVerdict) {
  // A few hundred processes with long command lines, one group, all
  // waiting on a pipe that this test holds.
  int hold[2];
  ASSERT_EQ(0, pipe2(hold, O_CLOEXEC));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, hold[0], 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  const std::string padding(400, 'p');
  for (int i = 0; i < 250; ++i) {
    const std::string tag = padding + std::to_string(i);
    char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                    const_cast<char*>("read x"), const_cast<char*>(tag.c_str()), nullptr};
    pid_t pid;
    ASSERT_EQ(0, posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ));
    if (i == 0) posix_spawnattr_setpgroup(&attr, pid);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(hold[0]);
  ASSERT_LT(65536u, Process_List().size());

  T_CGI_RESULT idle = m_nas.Get("act=checkscanning");
  EXPECT_EQ(0, idle.m_nExitStatus);
  EXPECT_EQ(0u, idle.m_strBody.find("{ \"success\": true, \"scanning\" : false, ")) << idle.m_strBody;

  m_nas.Post("act=scan", "");
  ASSERT_NE(0, Wait_For_Scanner().m_nPid) << "the scanner was not started";
  T_CGI_RESULT busy = m_nas.Get("act=checkscanning");
  EXPECT_EQ(0u, busy.m_strBody.find("{ \"success\": true, \"scanning\" : true, ")) << busy.m_strBody;
  EXPECT_EQ(SCANNING_LINE, m_nas.Post("act=scan", "").m_strBody);
  close(hold[1]);
}

// Both handlers run the probe first, so a probe failure comes before any
// configuration read (this root has no configuration at all).
TEST(ScanProbe, FailedStageAnswers5035) {
  struct {
    T_ERROR_ENV::T_CALL m_eCall;
    int m_nCall;
    const char* m_pszMsg;
  } cases[] = {
      {T_ERROR_ENV::SPAWN, 1, "Open_Command_Line_Pipe failed.(-1)"},
      {T_ERROR_ENV::SPAWN, 2, "Open_Command_Line_Pipe failed.(-1)"},
      {T_ERROR_ENV::SPAWN, 3, "Open_Command_Line_Pipe failed.(-1)"},
      {T_ERROR_ENV::WAIT, 1, "Wait_Child_Process failed.(-1)[0]"},
      {T_ERROR_ENV::WAIT, 2, "Wait_Child_Process failed.(-1)[0]"},
      // The third wait names its own status, not the first two stages'
      // (the grep for the scanner has just left 1 there when none runs).
      {T_ERROR_ENV::WAIT, 3, "Wait_Child_Process failed.(-1)[0]"},
  };
  T_FAKE_NAS nas;
  const std::pair<const char*, T_STATUS (*)(O_APP_CGI_AGENT&)> handlers[] = {
      {"checkscanning", Check_Scanning}, {"scan", Rebuild_DB}};
  for (const auto& handler : handlers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(handler.first) + ": " + c.m_pszMsg);
      std::string body;
      {
        T_ERROR_ENV env;
        env.Fail(c.m_eCall, c.m_nCall);
        body = Answer_Of(handler.second);
      }
      EXPECT_EQ(std::string("{ \"success\": false, \"error_code\": 5035, \"error_msg\": \"") +
                    c.m_pszMsg + "\" }\n",
                body);
    }
  }
  EXPECT_FALSE(nas.Exists(NAS_LOCK_DIR "/usr_local_Parcelyard_tallowcast_kvx_sample.db.lock"));
}

}  // namespace
