/*
 * Checks the shell command helpers. Execute_Command_Line expands a printf-style line, runs it and
 * reports its status. Open_Command_Line_Pipe starts the line with an optional input descriptor and
 * optional output, and returns a pid that Wait_Child_Process then reaps. The status is the exit
 * code, or 128 plus the signal number when the shell is killed. Failures injected through
 * T_ERROR_ENV show that a failed spawn or wait leaves every output argument untouched.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/nas/commands.h"
#include "tests/error_env.h"
#include "tests/fake_nas.h"

namespace {

// Reads until end of file or an error, so it returns only once every writer has closed fd, or when
// fd is a file read to its end.
std::string Read_All(int fd) {
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
  return out;
}

class CommandsTest : public ::testing::Test {
 protected:
};

TEST_F(CommandsTest, StatusIsExitCodeOrSignalPlus128) {
  struct Case {
    const char* line;
    int status;
  } cases[] = {
      {"exit 0", 0},          {"true", 0},
      {"exit 1", 1},          {"exit 255", 255},
      {"false", 1},           {"/nonexistent/program", 127},
      {"kill -TERM $$", 128 + SIGTERM}, {"kill -KILL $$", 128 + SIGKILL},
  };
  for (const Case& c : cases) {
    // The starting value of -7 shows whether the call wrote status.
    int status = -7;
    EXPECT_EQ(0, Execute_Command_Line(status, "%s", c.line)) << c.line;
    EXPECT_EQ(c.status, status) << c.line;

    int pid = -1, wait_status = -7;
    ASSERT_EQ(0, Open_Command_Line_Pipe(-1, nullptr, &pid, nullptr, nullptr, "%s", c.line));
    ASSERT_EQ(0, Wait_Child_Process(pid, 0, -1, wait_status, nullptr)) << c.line;
    EXPECT_EQ(c.status, wait_status) << c.line;
  }
}

TEST_F(CommandsTest, LineIsFormattedAndRunByTheShell) {
  T_FAKE_NAS nas;
  const std::string file = nas.Path("/out.txt");
  int status = -1;
  // The format is expanded before the shell sees it, so %% reaches the shell as %, and the quotes
  // keep "a b" as one word.
  ASSERT_EQ(0, Execute_Command_Line(status, "printf '%%s-%%s' '%s' %d > %s 2>&1", "a b", 42,
                                    file.c_str()));
  EXPECT_EQ(0, status);
  EXPECT_EQ("a b-42", nas.Read("/out.txt"));
}

// Standard input of a command is never the request's own: a command that
// reads it sees end of file at once instead of waiting for the web server.
TEST_F(CommandsTest, StandardInputDefaultsToDevNull) {
  int status = -1;
  // $(cat) is empty only if standard input is at end of file from the start.
  ASSERT_EQ(0, Execute_Command_Line(status, "test -z \"$(cat)\""));
  EXPECT_EQ(0, status);

  int pid = -1, out = -1;
  ASSERT_EQ(0, Open_Command_Line_Pipe(-1, nullptr, &pid, &out, nullptr, "cat; echo end"));
  ASSERT_EQ(0, Wait_Child_Process(pid, 0, -1, status, nullptr));
  EXPECT_EQ("end\n", Read_All(out));
  close(out);
}

// Each stage is waited for before the next starts, so a stage with a large
// output must be able to end while nobody reads it.
TEST_F(CommandsTest, LargeOutputFinishesUnreadAndFeedsTheNextStage) {
  const int kSize = 1 << 20;
  int pid = -1, out1 = -1, status = -1;
  // 1 MiB is written before anyone reads out1, and the wait returns anyway. The lseek below shows
  // that out1 is a seekable file, not a pipe that could fill up.
  ASSERT_EQ(0, Open_Command_Line_Pipe(-1, nullptr, &pid, &out1, nullptr,
                                      "head -c %d /dev/zero | tr '\\000' x", kSize));
  ASSERT_EQ(0, Wait_Child_Process(pid, 0, -1, status, nullptr));
  EXPECT_EQ(0, status);

  int out2 = -1;
  // out1 becomes the next stage's standard input, and out2 receives the byte count.
  ASSERT_EQ(0, Open_Command_Line_Pipe(out1, nullptr, &pid, &out2, nullptr, "tr x y | wc -c"));
  ASSERT_EQ(0, Wait_Child_Process(pid, 0, -1, status, nullptr));
  EXPECT_EQ(0, status);
  EXPECT_EQ(kSize, atoi(Read_All(out2).c_str()));

  // Rewinding shows that the first stage's output is still whole after the second stage has read
  // it.
  ASSERT_EQ(0, lseek(out1, 0, SEEK_SET));
  EXPECT_EQ(std::string(kSize, 'x'), Read_All(out1));
  close(out1);
  close(out2);
}

TEST_F(CommandsTest, NullOutputNeverReachesTheResponse) {
  // Runs in a child so that its standard output can be captured. With a null output pointer, the
  // command's echo must go nowhere, not between the two printf calls.
  T_CHILD_RESULT child = Run_In_Child([] {
    printf("before ");
    int pid = -1, status = -1;
    if (Open_Command_Line_Pipe(-1, nullptr, &pid, nullptr, nullptr, "echo leaked") != 0) _exit(3);
    if (Wait_Child_Process(pid, 0, -1, status, nullptr) != 0 || status != 0) _exit(4);
    printf("after");
  });
  EXPECT_EQ(0, child.m_nExitStatus);
  EXPECT_EQ("before after", child.m_strOutput);
}

TEST_F(CommandsTest, WaitForAProcessThatIsNoChildFails) {
  int status = 5;
  // The parent is not a child of this process, so the wait fails and status keeps 5.
  EXPECT_LT(Wait_Child_Process(getppid(), 0, -1, status, nullptr), 0);
  EXPECT_EQ(5, status);
}

TEST_F(CommandsTest, FailedSystemCallsFailTheCallAndTouchNothing) {
  T_ERROR_ENV env;
  // In the calls that follow, the second spawn and the first wait are the ones that fail.
  env.Fail(T_ERROR_ENV::SPAWN, 2);
  env.Fail(T_ERROR_ENV::WAIT, 1);
  int pid = -1, status = 3;
  ASSERT_EQ(0, Open_Command_Line_Pipe(-1, nullptr, &pid, nullptr, nullptr, "exit 0"));
  EXPECT_EQ(-1, Wait_Child_Process(pid, 0, -1, status, nullptr));
  EXPECT_EQ(3, status);
  // The failed wait left the child unreaped, so waiting again collects it with status 0.
  EXPECT_EQ(0, Wait_Child_Process(pid, 0, -1, status, nullptr));
  EXPECT_EQ(0, status);

  int unused_pid = -9, out = -9;
  EXPECT_EQ(-1, Open_Command_Line_Pipe(-1, nullptr, &unused_pid, &out, nullptr, "exit 0"));
  EXPECT_EQ(-9, unused_pid);
  EXPECT_EQ(-9, out);
  ASSERT_EQ(0, Open_Command_Line_Pipe(-1, nullptr, &pid, nullptr, nullptr, "exit 0"));
  EXPECT_EQ(0, Wait_Child_Process(pid, 0, -1, status, nullptr));

  env.Fail(T_ERROR_ENV::SPAWN, 1);
  status = 77;
  EXPECT_NE(0, Execute_Command_Line(status, "exit 0"));
  EXPECT_EQ(77, status);
  EXPECT_EQ(0, Execute_Command_Line(status, "exit 0"));
}

}  // namespace
