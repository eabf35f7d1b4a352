#include "platform/nas/commands.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/nas_files.h"
#include "platform/system_env.h"
#include "text/require.h"

namespace {

const char kShell[] = "/bin/sh";
const char kDevNull[] = "/dev/null";

// What a command gets instead of the request's environment, which holds
// the caller's session cookie and every header and parameter it sent:
// the system's own programs, the C locale and the system root.
const char* const kCommandEnvironment[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C"};

std::vector<std::string> Command_Environment() {
  std::vector<std::string> env(std::begin(kCommandEnvironment), std::end(kCommandEnvironment));
  const std::string root = Nas_Root();
  if (!root.empty()) env.push_back("NAS_ROOT=" + root);
  return env;
}

std::string Format_Line(const char* format, va_list args) {
  va_list count_args;
  va_copy(count_args, args);
  int length = vsnprintf(nullptr, 0, format, count_args);
  va_end(count_args);
  if (length < 0) return std::string();
  std::string line(static_cast<size_t>(length) + 1, '\0');
  vsnprintf(&line[0], line.size(), format, args);
  line.resize(length);
  return line;
}

// Starts `/bin/sh -c line` with standard input from `in_fd` (-1: /dev/null)
// and standard output to `out_fd` (-1: left as it is, -2: /dev/null).
int Spawn_Shell(const std::string& line, int in_fd, int out_fd, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  int rc = in_fd >= 0 ? posix_spawn_file_actions_adddup2(&actions, in_fd, 0)
                      : posix_spawn_file_actions_addopen(&actions, 0, kDevNull, O_RDONLY, 0);
  if (rc == 0 && out_fd >= 0) rc = posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (rc == 0 && out_fd == -2)
    rc = posix_spawn_file_actions_addopen(&actions, 1, kDevNull, O_WRONLY, 0);
  if (rc == 0) {
    // Anything the command writes to an inherited standard output must
    // follow what the request has printed so far.
    fflush(stdout);
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>(line.c_str()), nullptr};
    std::vector<std::string> env = Command_Environment();
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    rc = System_Env().Spawn(&pid, kShell, &actions, argv, envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? 0 : -1;
}

int Wait_Status(pid_t pid, int& status) {
  int raw = 0;
  while (System_Env().Wait_Pid(pid, &raw) < 0) {
    if (errno != EINTR) return -1;
  }
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return 0;
}

// An unnamed temporary file with two open descriptions: the command writes
// through `writer`, and `reader` stays at offset 0 whatever it writes.
int Open_Output_File(int& reader, int& writer) {
  char path[] = "/tmp/nas-command-XXXXXX";
  reader = mkostemp(path, O_CLOEXEC);
  if (reader < 0) return -1;
  writer = open(path, O_WRONLY | O_CLOEXEC);
  unlink(path);
  if (writer < 0) {
    close(reader);
    return -1;
  }
  return 0;
}

}  // namespace

int Execute_Command_Line(int& status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string line = Format_Line(format, args);
  va_end(args);

  pid_t pid;
  if (Spawn_Shell(line, -1, -1, pid) != 0) return -1;
  return Wait_Status(pid, status);
}

int Open_Command_Line_Pipe(int in_fd, int* /*unused1*/, int* pid, int* out_fd,
                           int* /*unused2*/, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string line = Format_Line(format, args);
  va_end(args);

  int reader = -1, writer = -2;
  if (out_fd && Open_Output_File(reader, writer) != 0) return -1;
  pid_t child;
  int rc = Spawn_Shell(line, in_fd, writer, child);
  if (writer >= 0) close(writer);
  if (rc != 0) {
    if (reader >= 0) close(reader);
    return -1;
  }
  if (pid) *pid = child;
  if (out_fd) *out_fd = reader;
  return 0;
}

int Wait_Child_Process(int pid, int options, int timeout, int& status, int* unused) {
  REQUIRE(options == 0 && timeout == -1 && unused == nullptr);
  return Wait_Status(pid, status);
}
