// A fake NAS for tests: a temporary system root with files, sessions and
// a runner that starts the built CGI program the way the web server does.
#ifndef TESTS_FAKE_NAS_H_
#define TESTS_FAKE_NAS_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/nas/cgi_agent.h"
#include "response/status.h"

// The shipped static program, for the tests that run it under valgrind or
// an address-space cap: native builds only (null in a build for another
// CPU, whose program those tools cannot run).
#ifdef TALLOWCAST_STATIC_CGI
inline const char* const kStaticCgi = TALLOWCAST_STATIC_CGI;
#else
inline const char* const kStaticCgi = nullptr;
#endif

// A sanitizer that halts a program started while a T_FAKE_NAS lives ends
// it with this status.
const int kSanitizerExitCode = 86;

struct T_CGI_REQUEST {
  // The build with ASan and UBSan unless a test is about another program
  // (TALLOWCAST_CGI, the shipped static one).
  const char* m_pszProgram = TALLOWCAST_CHECKED_CGI;
  std::string m_strQuery;             // QUERY_STRING
  std::string m_strMethod = "GET";    // REQUEST_METHOD
  std::string m_strBody;              // standard input
  std::string m_strContentType = "application/x-www-form-urlencoded";
  bool m_bWithCookie = true;          // send the fake NAS's session cookie
  std::string m_strCookie;            // HTTP_COOKIE when not empty
  std::vector<std::string> m_vExtraEnv;  // "NAME=value"
  // When not empty, a program found through PATH and its arguments that
  // run m_pszProgram (valgrind, say).
  std::vector<std::string> m_vWrapper;
  // For a test that looks for a sanitizer's report: it lands in the
  // result's m_strReport instead of failing the test.
  bool m_bReportExpected = false;
};

struct T_CGI_RESULT {
  int m_nExitStatus = -1;   // exit code, or 128 + signal
  std::string m_strHeader;  // up to and including the empty line
  std::string m_strBody;    // everything after it
  std::string m_strReport;  // with m_bReportExpected: standard error and ASan's reports
};

// A request whose program runs: Start_Cgi's, until Finish_Cgi collects it.
struct T_STARTED_CGI {
  pid_t m_nPid = -1;
  int m_nOutput = -1;  // the read end of its standard output
  int m_nErrors = -1;  // the file that takes its standard error
  std::string m_strWhat;
  bool m_bReportExpected = false;
};

// Storage in memory (tmpfs) when the machine has it, else /tmp.
const char* Memory_Backed_Dir();

class T_FAKE_NAS {
 public:
  // Makes the temporary root, exports it as NAS_ROOT for this process and
  // creates a session for the app. An ASan or UBSan report of a program
  // started while it lives fails the running test: of Run_Cgi's program
  // at once; ASan's of tools and of detached children (the scan child),
  // which it has write beside the root, at the latest when it ends.
  // The destructor removes the root and puts the environment back as it
  // found it. The root is made in `parent`: a test that makes tens of
  // thousands of folders asks for memory-backed storage (kMemoryDir), as
  // a disk under load takes half a minute to remove them.
  explicit T_FAKE_NAS(const char* parent = "/tmp");
  ~T_FAKE_NAS();
  T_FAKE_NAS(const T_FAKE_NAS&) = delete;
  T_FAKE_NAS& operator=(const T_FAKE_NAS&) = delete;

  const std::string& Root() const { return m_strRoot; }
  std::string Path(const std::string& nas_path) const { return m_strRoot + nas_path; }
  const std::string& Session_Id() const { return m_strSessionId; }

  // Writes a file under the root, creating its directories.
  void Write(const std::string& nas_path, const std::string& content, mode_t mode = 0644) const;
  std::string Read(const std::string& nas_path) const;
  bool Exists(const std::string& nas_path) const;
  void Make_Dir(const std::string& nas_path) const;

  // Writes a session file; `apps` empty means an admin session.
  void Write_Session(const std::string& id, const std::string& apps, long ttl_seconds = 3600) const;

  // Runs the request's program with NAS_ROOT set to this root.
  T_CGI_RESULT Run_Cgi(const T_CGI_REQUEST& request) const;
  // Run_Cgi in two halves, so that one thread can have several requests
  // running at once: start them all, then collect each. (Threads that fork
  // at once can deadlock a process under qemu-user.)
  T_STARTED_CGI Start_Cgi(const T_CGI_REQUEST& request) const;
  T_CGI_RESULT Finish_Cgi(T_STARTED_CGI& started) const;
  // GET with the session cookie.
  T_CGI_RESULT Get(const std::string& query) const;
  // POST of a form body with the session cookie.
  T_CGI_RESULT Post(const std::string& query, const std::string& body) const;

 private:
  // Fails the running test with every sanitizer report written so far, and
  // removes them.
  void Expect_No_Sanitizer_Report() const;
  // Every sanitizer report written so far, removed.
  std::string Take_Sanitizer_Reports() const;

  // Sets an environment variable of this process until the destructor.
  void Export(const char* name, const std::string& value);

  struct T_SAVED_VAR {
    std::string m_strName;
    bool m_bWasSet;
    std::string m_strValue;
  };

  std::string m_strRoot;
  std::string m_strSessionId;
  std::string m_strReportPrefix;         // sanitizer reports: PREFIX.PID
  std::vector<T_SAVED_VAR> m_vSavedEnv;  // as they were before, in order set
};

struct T_CHILD_RESULT {
  int m_nExitStatus = -1;  // exit code, or 128 + signal
  std::string m_strOutput; // what it wrote to standard output
};

// The longest a test waits for a process it started. One still running
// then is taken to hang: it is killed and the running test fails, naming
// it, while the rest of the suite goes on. Once a test has met a hang, its
// later waits are short, so that it ends soon after.
const int kChildLimitSeconds = 60;

// Waits for the child `pid` within the limit; `what` names it in the
// failure. Its exit code, or 128 + signal (SIGKILL's after a hang).
int Wait_For_Child(pid_t pid, const std::string& what);

// Reads `fd` to its end, then waits for `pid`, both within one limit; on a
// hang the child is killed and the output read so far is kept.
T_CHILD_RESULT Collect_Child(pid_t pid, int fd, const std::string& what);

// Runs `body` in a forked child with standard output captured, for code
// that ends the process itself (handlers that fail exit with status 0).
// `what` names the child should it hang.
T_CHILD_RESULT Run_In_Child(const std::function<void()>& body,
                            const std::string& what = "a forked child");

// Runs `handler` in this process with an agent of a request without
// parameters, and returns the answer the program would give with it: what
// the handler wrote and the line of the status it returned, after the CGI
// header.
std::string Answer_Of(const std::function<T_STATUS(O_APP_CGI_AGENT&)>& handler);
// The same for an operation's own function. It is taken by pointer: on
// 32-bit ARM a function's address carries the instruction set in bit 0,
// which the sanitizer's alignment check reads as a misaligned reference
// when a function is bound to one (as a std::function parameter would).
std::string Answer_Of(T_STATUS (*handler)(O_APP_CGI_AGENT&));

// Answer_Of in a forked child, for a handler that must not touch this
// process (it changes the environment, the working directory or the
// mounts, or an alarm must be able to end it).
std::string Run_Handler_In_Child(const std::function<T_STATUS(O_APP_CGI_AGENT&)>& handler);

// The line that the program answers `status` with.
std::string Answer_Text(const T_STATUS& status);

// Adds /sys/class/net/NAME with a `flags` file holding `flags` (none when
// null) and, for a wireless device, a `wireless` subdirectory.
void Add_Net_Interface(const T_FAKE_NAS& nas, const std::string& name, const char* flags,
                       bool wireless = false);

// Holds the file lock of a NAS path (through Get_File_Lock) from another
// process, from construction until released or destroyed.
class T_FOREIGN_LOCK {
 public:
  explicit T_FOREIGN_LOCK(const char* nas_path);
  ~T_FOREIGN_LOCK();
  T_FOREIGN_LOCK(const T_FOREIGN_LOCK&) = delete;
  T_FOREIGN_LOCK& operator=(const T_FOREIGN_LOCK&) = delete;

  // Lets go at once and waits for the holder; its exit status (0: it held
  // the lock all along).
  int Release();
  // Lets the holder go `delay_ms` from now, without waiting for it here.
  void Release_After(int delay_ms);

 private:
  pid_t m_nPid = -1;
  int m_nControl = -1;
  std::string m_strWhat;
};

// True when some other process holds the lock of `nas_path` now (asked by a
// fresh process that does not wait).
bool Lock_Held_Elsewhere(const char* nas_path);

// Sets the environment variable `name` to `value`, or removes it when
// `value` is null: for a request's variables in a forked child.
void Set_Or_Unset(const char* name, const char* value);

// Percent-encodes every byte outside A-Z a-z 0-9 and "-_.~".
std::string Url_Encode(const std::string& text);

// The UTF-8 bytes of the character value `v` (up to 0x10FFFF).
std::string Utf8_Of(uint32_t v);

#endif  // TESTS_FAKE_NAS_H_
