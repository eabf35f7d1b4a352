// The calls that kernels older than Linux 5.9 or 3.17 lack, replaced as on
// such a kernel: the detached child closes its descriptors one by one, and
// random bytes come from /dev/urandom.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/detached_child.h"
#include "platform/nas/session_store.h"
#include "standin/random_bytes.h"
#include "standin/session_writer.h"
#include "tests/error_env.h"
#include "tests/fake_nas.h"

namespace {

std::string Link_Target(const std::string& path) {
  char target[4096];
  ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n < 0 ? "?" : std::string(target, n);
}

// Where the detached child's work reports its descriptors.
int g_nReportFd = -1;

bool Prepare_Nothing() { return true; }

// Writes "FD TARGET" lines of the descriptors this process has open.
void Report_Descriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  std::string report;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || atoi(entry->d_name) == dirfd(dir)) continue;
    report += std::string(entry->d_name) + " " +
              Link_Target(std::string("/proc/self/fd/") + entry->d_name) + "\n";
  }
  closedir(dir);
  if (write(g_nReportFd, report.data(), report.size()) < 0) _exit(1);
}

std::map<int, std::string> Parse_Report(const std::string& report) {
  std::map<int, std::string> fds;
  size_t pos = 0;
  while (pos < report.size()) {
    size_t end = report.find('\n', pos);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(pos, end - pos);
    const size_t blank = line.find(' ');
    if (blank != std::string::npos) fds[atoi(line.c_str())] = line.substr(blank + 1);
    pos = end + 1;
  }
  return fds;
}

TEST(KernelFallbacks, DetachedChildKeepsOnlyItsDescriptors) {
  struct {
    const char* m_pszCase;
    bool m_bCloseRangeMissing;
  } cases[] = {{"close_range", false}, {"one by one, as before Linux 5.9", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszCase);
    // Descriptors a careless child would inherit: one without close-on-exec,
    // one far above the others, and the report pipe's reading end.
    const int plain = open("/dev/null", O_RDONLY);
    ASSERT_GE(plain, 3);
    const int high = 200;
    ASSERT_EQ(high, dup2(plain, high));
    int report[2];
    ASSERT_EQ(0, pipe(report));
    g_nReportFd = report[1];

    int pid;
    {
      T_ERROR_ENV env;
      if (c.m_bCloseRangeMissing) env.Fail(T_ERROR_ENV::CLOSE_RANGE);
      pid = Fork_Detached_Child(report[1], Prepare_Nothing, Report_Descriptors);
    }
    ASSERT_GT(pid, 0);
    const std::string pipe_target = Link_Target("/proc/self/fd/" + std::to_string(report[1]));
    close(report[1]);
    const T_CHILD_RESULT child = Collect_Child(pid, report[0], "the detached child");
    const std::string& text = child.m_strOutput;
    close(report[0]);
    close(plain);
    close(high);
    EXPECT_EQ(0, child.m_nExitStatus);

    const std::map<int, std::string> expected = {
        {0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}, {report[1], pipe_target}};
    EXPECT_EQ(expected, Parse_Report(text)) << text;
  }
}

TEST(KernelFallbacks, RandomBytesWithoutGetrandom) {
  for (bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "from /dev/urandom, as before Linux 3.17" : "from getrandom");
    unsigned char first[32], second[32];
    memset(first, 0xAB, sizeof first);
    memcpy(second, first, sizeof second);
    {
      T_ERROR_ENV env;
      if (missing) env.Fail(T_ERROR_ENV::GET_RANDOM);
      EXPECT_EQ(0, Read_Random_Bytes(first, sizeof first));
      if (missing) env.Fail(T_ERROR_ENV::GET_RANDOM);
      EXPECT_EQ(0, Read_Random_Bytes(second, sizeof second));
    }
    // 256 random bits match a fixed pattern or each other practically never.
    unsigned char pattern[32];
    memset(pattern, 0xAB, sizeof pattern);
    EXPECT_NE(0, memcmp(pattern, first, sizeof pattern));
    EXPECT_NE(0, memcmp(pattern, second, sizeof pattern));
    EXPECT_NE(0, memcmp(first, second, sizeof first));
  }
}

TEST(KernelFallbacks, SessionWithoutGetrandom) {
  T_FAKE_NAS nas;
  std::string id;
  {
    T_ERROR_ENV env;
    env.Fail(T_ERROR_ENV::GET_RANDOM);
    ASSERT_EQ(0, Create_Session("owner", "tallowcast", 600, id));
  }
  EXPECT_TRUE(Is_Session_Id(id)) << id;
  EXPECT_TRUE(Check_Session(id, "tallowcast"));
}

}  // namespace
