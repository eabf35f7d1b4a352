#include "platform/process_list.h"

#include "text/require.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

const char kProcDir[] = "/proc";
// A command line is at most a few hundred kilobytes; past this, what
// follows is not looked at.
const size_t kMaxCommandLine = size_t(1) << 20;

// The file `name` of /proc/PID, or nothing (the process ended meanwhile,
// or may not be looked at).
bool Read_Proc_File(const std::string& dir, const char* name, size_t limit, std::string& text) {
  const int fd = open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char buffer[4096];
  while (text.size() < limit) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// Whether the NUL-separated arguments of `command_line` hold `arguments`
// one after the other.
bool Holds_Arguments(std::string_view command_line, const std::vector<std::string>& arguments) {
  std::vector<std::string_view> given;
  for (size_t at = 0; at < command_line.size();) {
    size_t end = command_line.find('\0', at);
    if (end == std::string_view::npos) end = command_line.size();
    given.push_back(command_line.substr(at, end - at));
    at = end + 1;
  }
  return std::search(given.begin(), given.end(), arguments.begin(), arguments.end(),
                     [](std::string_view a, const std::string& b) { return a == b; }) !=
         given.end();
}

// From /proc/PID/stat: whether the process is alive (not a zombie or
// dead) and its start in clock ticks after boot. The name before it is in
// parentheses and may hold anything, so the fields are counted from the
// last ")": the state is the first field after it, the start time the
// twentieth.
bool Alive_Since_Boot(const std::string& stat, unsigned long long& ticks) {
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  const char* p = stat.c_str() + close + 1;
  while (*p == ' ') ++p;
  if (*p == 'Z' || *p == 'X' || *p == '\0') return false;
  for (int field = 1; field < 20; ++field) {
    p = strchr(p, ' ');
    if (!p) return false;
    ++p;
  }
  char* end = nullptr;
  errno = 0;
  ticks = strtoull(p, &end, 10);
  return end != p && errno == 0;
}

// When the machine booted, in seconds since the epoch ("btime" of
// /proc/stat), or -1.
int64_t Boot_Time() {
  std::string stat;
  if (!Read_Proc_File(kProcDir, "stat", kMaxCommandLine, stat)) return -1;
  const size_t at = stat.find("\nbtime ");
  return at == std::string::npos ? -1 : strtoll(stat.c_str() + at + 7, nullptr, 10);
}

}  // namespace

bool Find_Newest_Process(const std::vector<std::string>& arguments, int64_t& since) {
  REQUIRE(!arguments.empty());
  DIR* proc = opendir(kProcDir);
  if (!proc) return false;
  bool found = false;
  unsigned long long newest = 0;
  std::string command_line, stat;
  while (const dirent* entry = readdir(proc)) {
    const char* name = entry->d_name;
    if (!*name || strspn(name, "0123456789") != strlen(name)) continue;
    const std::string dir = std::string(kProcDir) + "/" + name;
    unsigned long long ticks = 0;
    if (!Read_Proc_File(dir, "cmdline", kMaxCommandLine, command_line) ||
        !Holds_Arguments(command_line, arguments) ||
        !Read_Proc_File(dir, "stat", kMaxCommandLine, stat) || !Alive_Since_Boot(stat, ticks))
      continue;
    if (!found || ticks > newest) newest = ticks;
    found = true;
  }
  closedir(proc);
  const int64_t boot = Boot_Time();
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (!found || boot < 0 || ticks_per_second <= 0) return false;
  since = boot + static_cast<int64_t>(newest / static_cast<unsigned long long>(ticks_per_second));
  return true;
}
