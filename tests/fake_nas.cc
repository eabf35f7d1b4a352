/*
 * Runs the CGI program under test as a child process inside a throwaway NAS root, and supplies the
 * helpers that tests use around it. T_FAKE_NAS makes a temporary root, exports NAS_ROOT and
 * sanitizer options, and writes a default session; its destructor checks for reports, restores the
 * environment and removes the root. Start_Cgi forks the program with the request's body on
 * standard input and an environment built from the request; Finish_Cgi then collects its output
 * under a deadline, checks for sanitizer reports and splits the header from the body. Every wait
 * is bounded: a child that misses its deadline is killed and the running test fails, and later
 * waits in that test get a shorter limit. Other helpers run handlers in this process or in a
 * child, hold a file lock from another process, and encode text.
 */
#include "tests/fake_nas.h"

#include <fcntl.h>
#include <glob.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/nas/file_lock.h"
#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "response/response.h"
#include "text/require.h"

namespace {

// Maps a raw wait status to a shell-style code: the exit status, or 128 plus the signal number
// (SIGKILL gives 137), or -1 for anything else.
int Decode_Status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// Reads until end of file, retrying only EINTR; any other error ends the read with what was
// gathered so far.
std::string Read_Fd_To_End(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, n);
  }
  return out;
}

using Clock = std::chrono::steady_clock;

// The test that met a hang: its later waits get only this long.
const ::testing::TestInfo* g_pHungTest = nullptr;
// Replaces kChildLimitSeconds once a test has hung, so a test that is stuck does not spend the
// full limit again on each later child.
const int kAfterHangSeconds = 5;

const ::testing::TestInfo* Current_Test() {
  return ::testing::UnitTest::GetInstance()->current_test_info();
}

// Measured on the steady clock, so a change of the wall clock cannot shorten or stretch a wait.
Clock::time_point Wait_Deadline() {
  const ::testing::TestInfo* test = Current_Test();
  const bool hung = test != nullptr && test == g_pHungTest;
  return Clock::now() + std::chrono::seconds(hung ? kAfterHangSeconds : kChildLimitSeconds);
}

// Appends what `fd` gives until its end; false when the deadline comes
// first.
bool Read_Until_Closed(int fd, Clock::time_point deadline, std::string& out) {
  char buf[65536];
  for (;;) {
    const long left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             deadline - Clock::now()).count();
    // The time left is recomputed on each pass, so retries after EINTR and partial reads all share
    // one deadline.
    if (left_ms <= 0) return false;
    pollfd ready = {fd, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left_ms));
    if (polled < 0 && errno == EINTR) continue;
    // A poll timeout means the writer kept the pipe open past the deadline.
    if (polled == 0) return false;
    // A poll error other than EINTR ends the read as if at end of file; it is not taken for a
    // hang.
    if (polled < 0) return true;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    out.append(buf, n);
  }
}

// Reaps `pid` into `raw`; false when the deadline comes first. No thread
// and no signal handler: the process under test keeps its own.
bool Reap_Until(pid_t pid, Clock::time_point deadline, int& raw) {
  // Polls with WNOHANG, doubling the pause from 100 µs up to 10 ms, so a quick child is reaped
  // promptly and a slow one costs little CPU.
  useconds_t pause_us = 100;
  for (;;) {
    const pid_t reaped = waitpid(pid, &raw, WNOHANG);
    if (reaped == pid) return true;
    // Any waitpid error but EINTR, such as ECHILD, stores -1, which callers report as exit status
    // -1 rather than as a hang.
    if (reaped < 0 && errno != EINTR) {
      raw = -1;
      return true;
    }
    if (Clock::now() >= deadline) return false;
    usleep(pause_us);
    pause_us = std::min<useconds_t>(pause_us * 2, 10000);
  }
}

// Kills a child that hung (and its process group, when it leads one),
// reaps it and fails the running test, naming both.
int End_Hung_Child(pid_t pid, const std::string& what) {
  const ::testing::TestInfo* test = Current_Test();
  // The limit named in the message is the one this wait had, which is the short one only when this
  // test had already hung.
  const int limit = test != nullptr && test == g_pHungTest ? kAfterHangSeconds : kChildLimitSeconds;
  // Marks the test, so its later waits use kAfterHangSeconds.
  g_pHungTest = test;
  // When the child leads its own process group, the whole group is killed too, taking any
  // processes it started with it.
  if (getpgid(pid) == pid) kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int raw = 0;
  // A blocking wait is enough here, as SIGKILL cannot be caught or ignored; the loop only retries
  // interrupted waits.
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  ADD_FAILURE() << "HANG in " << (test ? std::string(test->test_suite_name()) + "." + test->name() : "?")
                << ": " << what << " (pid " << pid << ") did not end within " << limit
                << " s; killed";
  return raw;
}

std::string Env_Text(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

// Creates each ancestor of the path, skipping the leading slash, and ignores errors such as a
// folder that already exists; a trailing slash makes the last component a folder too.
void Make_Parents(const std::string& path) {
  for (size_t pos = 1; pos < path.size(); ++pos)
    if (path[pos] == '/') mkdir(path.substr(0, pos).c_str(), 0755);
}

// A handler that fails ends its process with status 0, which would pass a
// test that called it in the test process itself; such an exit fails instead.
pid_t g_nTestPid = 0;
// Counts T_FAKE_NAS objects that are alive; the exit check acts only while at least one exists.
int g_nLiveNases = 0;

// Runs at exit: the test process exiting while a fake NAS is alive means a handler ended it, so
// the process ends with status 1 instead of its own status. A forked child has another pid and is
// left alone.
void Refuse_Exit_During_Test() {
  if (g_nLiveNases > 0 && g_nTestPid == getpid()) {
    fprintf(stderr, "the test process exited in the middle of a test\n");
    _exit(1);
  }
}

}  // namespace

// Uses /dev/shm when it is a tmpfs that this process can write and search, else /tmp; the lambda
// runs once and its answer is kept for the process.
const char* Memory_Backed_Dir() {
  static const char* const dir = [] {
    struct statfs fs;
    const bool shm = statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC &&
                     access("/dev/shm", W_OK | X_OK) == 0;
    return shm ? "/dev/shm" : "/tmp";
  }();
  return dir;
}

T_FAKE_NAS::T_FAKE_NAS(const char* parent) {
  // The function-local static registers the exit check once per process, however many fake NASes
  // are built.
  static const bool registered = atexit(Refuse_Exit_During_Test) == 0;
  (void)registered;
  g_nTestPid = getpid();
  ++g_nLiveNases;
  std::string tmpl = std::string(parent) + "/fake-nas-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so tmpl then holds the name of the created folder.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  m_strRoot = tmpl;
  chmod(m_strRoot.c_str(), 0755);
  Export("NAS_ROOT", m_strRoot);
  // The program ends right after its answer and never releases its JSON
  // objects, so leaks are no finding; any other report is. A distinct exit
  // code tells a halted program from one that answered.
  // ASan writes its reports to files, so those of a detached child (the
  // scan child) are found too; UBSan reports on standard error.
  m_strReportPrefix = m_strRoot + "-sanitizer";
  const std::string exit_code = ":exitcode=" + std::to_string(kSanitizerExitCode);
  Export("ASAN_OPTIONS", "detect_leaks=0:halt_on_error=1" + exit_code + ":log_path=" + m_strReportPrefix);
  Export("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1" + exit_code);
  m_strSessionId = "TestSession0123456789abcdefABCDEF0123";
  Write_Session(m_strSessionId, "tallowcast");
}

T_FAKE_NAS::~T_FAKE_NAS() {
  --g_nLiveNases;
  Expect_No_Sanitizer_Report();
  // Restores in reverse order, so a name exported twice ends with the value it had before the
  // first export.
  for (auto it = m_vSavedEnv.rbegin(); it != m_vSavedEnv.rend(); ++it) {
    if (it->m_bWasSet)
      setenv(it->m_strName.c_str(), it->m_strValue.c_str(), 1);
    else
      unsetenv(it->m_strName.c_str());
  }
  std::string cmd = "rm -rf '" + m_strRoot + "'";
  // A failed removal is only printed, since a destructor must not throw.
  if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", m_strRoot.c_str());
}

void T_FAKE_NAS::Export(const char* name, const std::string& value) {
  const char* previous = getenv(name);
  // Saves whether the variable existed, not only its value, so the destructor can unset one that
  // was not set before.
  m_vSavedEnv.push_back({name, previous != nullptr, previous ? previous : ""});
  setenv(name, value.c_str(), 1);
}

void T_FAKE_NAS::Expect_No_Sanitizer_Report() const {
  const std::string reports = Take_Sanitizer_Reports();
  if (!reports.empty()) ADD_FAILURE() << "a program under test reported:\n" << reports;
}

std::string T_FAKE_NAS::Take_Sanitizer_Reports() const {
  std::string reports;
  glob_t found;
  // ASan appends the process id to log_path, so each reporting process leaves its own file after
  // the prefix and a dot; with no match the text is empty.
  if (glob((m_strReportPrefix + ".*").c_str(), 0, nullptr, &found) != 0) return reports;
  for (size_t i = 0; i < found.gl_pathc; ++i) {
    std::ifstream in(found.gl_pathv[i], std::ios::binary);
    std::ostringstream report;
    report << in.rdbuf();
    reports += report.str();
    // Each report file is deleted once it is read, so a report fails only one check, in Finish_Cgi
    // or in the destructor.
    unlink(found.gl_pathv[i]);
  }
  globfree(&found);
  return reports;
}

// Truncates any existing file and sets the mode after writing, so the mode also applies to a file
// that already existed.
void T_FAKE_NAS::Write(const std::string& nas_path, const std::string& content, mode_t mode) const {
  const std::string path = Path(nas_path);
  Make_Parents(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  chmod(path.c_str(), mode);
}

std::string T_FAKE_NAS::Read(const std::string& nas_path) const {
  std::ifstream in(Path(nas_path), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool T_FAKE_NAS::Exists(const std::string& nas_path) const {
  struct stat st;
  // Uses lstat, so a dangling symbolic link still counts as existing.
  return lstat(Path(nas_path).c_str(), &st) == 0;
}

void T_FAKE_NAS::Make_Dir(const std::string& nas_path) const {
  // The trailing slash makes Make_Parents create the folder itself as well as its parents.
  const std::string path = Path(nas_path) + "/";
  Make_Parents(path);
}

void T_FAKE_NAS::Write_Session(const std::string& id, const std::string& apps, long ttl_seconds) const {
  // The expiry is the current time plus the ttl, so a negative ttl writes a session that has
  // already expired.
  std::string content = "user=tester\nexpires=" + std::to_string(time(nullptr) + ttl_seconds) + "\n";
  // An empty app list writes an admin session instead.
  content += apps.empty() ? "admin=1\n" : "apps=" + apps + "\n";
  Make_Dir(NAS_SESSION_DIR);
  chmod(Path(NAS_SESSION_DIR).c_str(), 0700);
  Write(NAS_SESSION_DIR "/" + id, content, 0600);
}

T_STARTED_CGI T_FAKE_NAS::Start_Cgi(const T_CGI_REQUEST& request) const {
  // Every descriptor made here closes on exec, so that a request started
  // beside others inherits none of theirs.
  char in_name[] = "/tmp/cgi-stdin-XXXXXX";
  // The body goes to an unlinked temporary file rather than to a pipe, so a large body cannot
  // block the parent before the child starts reading.
  int in_fd = mkostemp(in_name, O_CLOEXEC);
  if (in_fd < 0) throw std::runtime_error("mkstemp failed");
  unlink(in_name);
  if (write(in_fd, request.m_strBody.data(), request.m_strBody.size()) !=
      static_cast<ssize_t>(request.m_strBody.size()))
    throw std::runtime_error("write failed");
  // Rewound because the child shares this file offset after dup2 and must read from the start.
  lseek(in_fd, 0, SEEK_SET);

  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  char err_name[] = "/tmp/cgi-stderr-XXXXXX";
  int err_fd = mkostemp(err_name, O_CLOEXEC);
  if (err_fd < 0) throw std::runtime_error("mkstemp failed");
  unlink(err_name);

  std::vector<std::string> env = {
      "NAS_ROOT=" + m_strRoot,
      "PATH=" + (getenv("PATH") ? Env_Text("PATH") : "/usr/bin:/bin"),
      "ASAN_OPTIONS=" + Env_Text("ASAN_OPTIONS"),
      "UBSAN_OPTIONS=" + Env_Text("UBSAN_OPTIONS"),
      "GATEWAY_INTERFACE=CGI/1.1",
      "REQUEST_METHOD=" + request.m_strMethod,
      "QUERY_STRING=" + request.m_strQuery,
  };
  // Only a POST announces its body; for other methods the body is still on standard input, but
  // without CONTENT_LENGTH.
  if (request.m_strMethod == "POST") {
    env.push_back("CONTENT_LENGTH=" + std::to_string(request.m_strBody.size()));
    env.push_back("CONTENT_TYPE=" + request.m_strContentType);
  }
  // An explicit cookie wins over the default session; with no cookie and m_bWithCookie false, no
  // HTTP_COOKIE is sent.
  if (!request.m_strCookie.empty())
    env.push_back("HTTP_COOKIE=" + request.m_strCookie);
  else if (request.m_bWithCookie)
    env.push_back("HTTP_COOKIE=lang=en; NAS_SID=" + m_strSessionId);
  // An extra variable replaces an inherited one of the same name.
  for (const std::string& extra : request.m_vExtraEnv) {
    // The name keeps its '=', so HTTP_HOST=x replaces only HTTP_HOST and not a longer name that
    // starts the same way.
    const std::string name = extra.substr(0, extra.find('=') + 1);
    auto same = std::find_if(env.begin(), env.end(),
                             [&name](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    if (same != env.end())
      *same = extra;
    else
      env.push_back(extra);
  }

  std::vector<char*> envp;
  // envp points into the strings of env, so env must not change before the exec.
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The copies made by dup2 do not close on exec, so standard input, output and error survive
    // exec while every other descriptor made here closes.
    dup2(in_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_fd, 2);
    // With a wrapper, the wrapper's words come first and the program last; execvpe looks up the
    // first word on PATH.
    if (!request.m_vWrapper.empty()) {
      std::vector<char*> argv;
      for (const std::string& arg : request.m_vWrapper) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(const_cast<char*>(request.m_pszProgram));
      argv.push_back(nullptr);
      execvpe(argv[0], argv.data(), envp.data());
      // _exit skips the test process's atexit handlers and destructors in the child; 127 is the
      // shell's code for a command that could not be run.
      _exit(127);
    }
    char* argv[] = {const_cast<char*>(request.m_pszProgram), nullptr};
    execve(request.m_pszProgram, argv, envp.data());
    _exit(127);
  }
  // The parent closes its copy of the write end, so that end of file arrives once the child and
  // everything it started have closed theirs.
  close(in_fd);
  close(out_pipe[1]);
  T_STARTED_CGI started;
  started.m_nPid = pid;
  started.m_nOutput = out_pipe[0];
  started.m_nErrors = err_fd;
  started.m_strWhat = std::string(request.m_pszProgram) + " (" + request.m_strMethod + " " +
                      request.m_strQuery + ")";
  started.m_bReportExpected = request.m_bReportExpected;
  return started;
}

T_CGI_RESULT T_FAKE_NAS::Finish_Cgi(T_STARTED_CGI& started) const {
  const T_CHILD_RESULT child = Collect_Child(started.m_nPid, started.m_nOutput, started.m_strWhat);
  close(started.m_nOutput);
  started.m_nOutput = -1;
  started.m_nPid = -1;
  T_CGI_RESULT result;
  result.m_nExitStatus = child.m_nExitStatus;

  // The program itself writes nothing to standard error; what a command it
  // ran wrote is passed on. UBSan reports only there.
  lseek(started.m_nErrors, 0, SEEK_SET);
  const std::string errors = Read_Fd_To_End(started.m_nErrors);
  close(started.m_nErrors);
  started.m_nErrors = -1;
  // When a report is expected, it is returned in m_strReport for the test to check instead of
  // failing the test.
  if (started.m_bReportExpected) {
    result.m_strReport = errors + Take_Sanitizer_Reports();
  } else {
    // Otherwise, a sanitizer exit code or any mark of a sanitizer or require report fails the
    // test; other error text is passed on to this process's standard error.
    if (result.m_nExitStatus == kSanitizerExitCode ||
        errors.find("runtime error:") != std::string::npos ||
        errors.find("Sanitizer") != std::string::npos ||
        errors.find(REQUIRE_REPORT) != std::string::npos)
      ADD_FAILURE() << "the program reported (status " << result.m_nExitStatus << "):\n" << errors;
    else
      fputs(errors.c_str(), stderr);
    Expect_No_Sanitizer_Report();
  }

  const std::string& raw = child.m_strOutput;
  // The header ends at the first blank line and keeps its CRLF CRLF; output without a blank line
  // is all body, with an empty header.
  size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) {
    result.m_strBody = raw;
  } else {
    result.m_strHeader = raw.substr(0, end + 4);
    result.m_strBody = raw.substr(end + 4);
  }
  return result;
}

T_CGI_RESULT T_FAKE_NAS::Run_Cgi(const T_CGI_REQUEST& request) const {
  T_STARTED_CGI started = Start_Cgi(request);
  return Finish_Cgi(started);
}

T_CGI_RESULT T_FAKE_NAS::Get(const std::string& query) const {
  T_CGI_REQUEST request;
  request.m_strQuery = query;
  return Run_Cgi(request);
}

T_CGI_RESULT T_FAKE_NAS::Post(const std::string& query, const std::string& body) const {
  T_CGI_REQUEST request;
  request.m_strQuery = query;
  request.m_strMethod = "POST";
  request.m_strBody = body;
  return Run_Cgi(request);
}

int Wait_For_Child(pid_t pid, const std::string& what) {
  int raw = 0;
  // After a hang the status comes from the kill, so a killed child reads as 137.
  if (!Reap_Until(pid, Wait_Deadline(), raw)) raw = End_Hung_Child(pid, what);
  return raw == -1 ? -1 : Decode_Status(raw);
}

T_CHILD_RESULT Collect_Child(pid_t pid, int fd, const std::string& what) {
  T_CHILD_RESULT result;
  const Clock::time_point deadline = Wait_Deadline();
  int raw = 0;
  // Reading ends at end of file, which comes only when every holder of the write end has closed
  // it; the child is then reaped within the same deadline.
  if (!Read_Until_Closed(fd, deadline, result.m_strOutput) || !Reap_Until(pid, deadline, raw))
    raw = End_Hung_Child(pid, what);
  result.m_nExitStatus = raw == -1 ? -1 : Decode_Status(raw);
  return result;
}

T_CHILD_RESULT Run_In_Child(const std::function<void()>& body, const std::string& what) {
  int out_pipe[2];
  if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  // Flushing first keeps the child from writing the parent's buffered output a second time.
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    close(out_pipe[0]);
    close(out_pipe[1]);
    // The child ends with _exit(0) after the body and never returns into the test framework; a
    // body that ends the process itself sets its own status.
    body();
    fflush(stdout);
    _exit(0);
  }
  close(out_pipe[1]);
  T_CHILD_RESULT result = Collect_Child(pid, out_pipe[0], what);
  close(out_pipe[0]);
  return result;
}

namespace {

// What `body` writes to standard output, run in this process.
std::string Captured_Output(const std::function<void()>& body) {
  // Standard output is pointed at a temporary file while the body runs and is restored afterwards;
  // the flushes on both sides keep buffered stdio text out of the wrong file.
  fflush(stdout);
  FILE* capture = tmpfile();
  if (!capture) throw std::runtime_error("tmpfile failed");
  const int saved = dup(1);
  dup2(fileno(capture), 1);
  body();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  rewind(capture);
  const std::string output = Read_Fd_To_End(fileno(capture));
  fclose(capture);
  return output;
}

// Drops everything up to and including the first blank line; output without one is returned whole.
std::string After_Header(const std::string& output) {
  const size_t end = output.find("\r\n\r\n");
  return end == std::string::npos ? output : output.substr(end + 4);
}

}  // namespace

std::string Answer_Of(const std::function<T_STATUS(O_APP_CGI_AGENT&)>& handler) {
  // Runs the handler in this process with a fresh agent, writes its status as an answer and keeps
  // only the body.
  return After_Header(Captured_Output([&handler] {
    O_APP_CGI_AGENT agent;
    Write_Answer(handler(agent));
  }));
}

std::string Answer_Of(T_STATUS (*handler)(O_APP_CGI_AGENT&)) {
  return Answer_Of([handler](O_APP_CGI_AGENT& agent) { return handler(agent); });
}

// Like Answer_Of, but in a forked child, so a handler that ends its process does not end the test.
std::string Run_Handler_In_Child(const std::function<T_STATUS(O_APP_CGI_AGENT&)>& handler) {
  return After_Header(Run_In_Child([&handler] {
                        O_APP_CGI_AGENT agent;
                        Write_Answer(handler(agent));
                      }).m_strOutput);
}

std::string Answer_Text(const T_STATUS& status) {
  return Captured_Output([&status] { Write_Answer(status); });
}

void Add_Net_Interface(const T_FAKE_NAS& nas, const std::string& name, const char* flags,
                       bool wireless) {
  // A null flags writes no flags file, and wireless adds a wireless subfolder to the interface
  // folder.
  const std::string dir = NAS_NET_CLASS_DIR "/" + name;
  nas.Make_Dir(dir);
  if (flags) nas.Write(dir + "/flags", std::string(flags) + "\n");
  if (wireless) nas.Make_Dir(dir + "/wireless");
}

T_FOREIGN_LOCK::T_FOREIGN_LOCK(const char* nas_path)
    : m_strWhat(std::string("the holder of the lock of ") + nas_path) {
  // The ready pipe tells the parent whether the child took the lock; the control pipe tells the
  // child when to let it go.
  int ready[2], control[2];
  if (pipe(ready) != 0 || pipe(control) != 0) throw std::runtime_error("pipe failed");
  fflush(stdout);
  m_nPid = fork();
  if (m_nPid < 0) throw std::runtime_error("fork failed");
  if (m_nPid == 0) {
    close(ready[0]);
    close(control[1]);
    int handle = -1;
    // The lock is taken in the child, so its holder is a process other than the test.
    char held = Get_File_Lock(nas_path, 0, handle) == 0 ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(3);
    close(ready[1]);
    int delay_ms = 0;
    ssize_t n;
    // Blocks until the parent writes a delay or closes control; a close makes read return 0, and
    // the child exits at once.
    while ((n = read(control[0], &delay_ms, sizeof delay_ms)) < 0 && errno == EINTR) {
    }
    // Only a read of a whole int counts as a delay; the child sleeps that long, and its exit lets
    // the lock go.
    if (n == static_cast<ssize_t>(sizeof delay_ms)) usleep(delay_ms * 1000);
    _exit(held == 'y' ? 0 : 1);
  }
  close(ready[1]);
  close(control[0]);
  m_nControl = control[1];
  std::string held;
  // Waits for the single byte with the same bound as any child wait.
  const bool answered = Read_Until_Closed(ready[0], Wait_Deadline(), held);
  close(ready[0]);
  if (!answered) {
    End_Hung_Child(m_nPid, m_strWhat);
    m_nPid = -1;
  }
  // Anything but "y", whether the child refused or hung, releases and throws, so a constructed
  // object has a child that took the lock.
  if (held != "y") {
    Release();
    throw std::runtime_error("the holder could not take the lock");
  }
}

T_FOREIGN_LOCK::~T_FOREIGN_LOCK() { Release(); }

// Closing control ends the child's wait, so it exits and the lock goes; the child is then reaped
// and its status returned, or -1 when there is no child left.
int T_FOREIGN_LOCK::Release() {
  if (m_nControl >= 0) close(m_nControl);
  m_nControl = -1;
  if (m_nPid <= 0) return -1;
  const int status = Wait_For_Child(m_nPid, m_strWhat);
  m_nPid = -1;
  return status;
}

void T_FOREIGN_LOCK::Release_After(int delay_ms) {
  // Does nothing once control is closed; otherwise it sends the delay and closes control, and the
  // child exits after that delay.
  if (m_nControl < 0) return;
  if (write(m_nControl, &delay_ms, sizeof delay_ms) != static_cast<ssize_t>(sizeof delay_ms))
    throw std::runtime_error("write failed");
  close(m_nControl);
  m_nControl = -1;
}

bool Lock_Held_Elsewhere(const char* nas_path) {
  // The lock file name is the path without its first character, with each '/' turned into '_',
  // plus .lock: /etc/a.conf gives etc_a.conf.lock.
  std::string name = std::string(nas_path + 1) + ".lock";
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string lock_file = Nas_Path((NAS_LOCK_DIR "/" + name).c_str());
  T_CHILD_RESULT r = Run_In_Child([&lock_file] {
    // Exits 1 only when the file opens and a non-blocking exclusive flock is refused; a missing
    // file or a free lock gives 0.
    int fd = open(lock_file.c_str(), O_RDWR);
    _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 ? 1 : 0);
  }, std::string("the probe of the lock of ") + nas_path);
  return r.m_nExitStatus == 1;
}

void Set_Or_Unset(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

std::string Url_Encode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Keeps letters, digits and - _ . ~, and percent-encodes every other byte in upper-case hex: a
    // space becomes %20 and '/' becomes %2F.
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Picks the byte count by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, else
// four. For example, 0xE9 gives 0xC3 then 0xA9.
std::string Utf8_Of(uint32_t v) {
  std::string s;
  if (v < 0x80) {
    s += static_cast<char>(v);
  } else if (v < 0x800) {
    s += static_cast<char>(0xC0 | (v >> 6));
    s += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    s += static_cast<char>(0xE0 | (v >> 12));
    s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (v >> 18));
    s += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (v & 0x3F));
  }
  return s;
}
