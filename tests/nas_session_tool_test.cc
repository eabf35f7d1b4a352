/*
 * Runs the session tool through the shell under a fake NAS root and checks what it leaves in the
 * session and sign-in stores: file modes and ownership, the user, apps, admin and expires lines,
 * and which apps Check_Session accepts for an id. Tool collects the tool's exit status and
 * standard output, and Id_Of takes the one line the tool printed. Bad arguments must fail without
 * printing anything or touching any file. The test that hands files to other users runs only as
 * root.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <string>

#include "platform/nas/session_store.h"
#include "platform/nas_path_values.h"
#include "standin/signin_token.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

namespace {

// status holds the tool's exit code, or -1 for values of 128 and above. out holds everything the
// tool wrote to standard output.
struct T_RUN {
  int status;
  std::string out;
};

// Runs the tool; T_FAKE_NAS has exported NAS_ROOT to this process already.
T_RUN Tool(const std::string& args) {
  // Standard error is thrown away so that out holds only what the tests parse. Going through the
  // shell also lets args carry quoted words such as '' and 'a=b'.
  const std::string command = std::string(NAS_SESSION_TOOL) + " " + args + " 2>/dev/null";
  const T_CHILD_RESULT child = Run_In_Child(
      [&command] {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // This is reached only if execl fails; 127 is the code the shell uses for a command it
        // cannot run.
        _exit(127);
      },
      "nas-session " + args);
  // Statuses of 128 and above become -1, so they never equal an exit code that a test expects.
  return {child.m_nExitStatus < 128 ? child.m_nExitStatus : -1, child.m_strOutput};
}

// Only output that ends in a newline is accepted, and that one newline is removed. "abc\n" gives
// "abc", while "abc" or "" gives "", which Is_Session_Id rejects.
std::string Id_Of(const T_RUN& run) {
  if (run.out.empty() || run.out.back() != '\n') return std::string();
  return run.out.substr(0, run.out.size() - 1);
}

// Keeps the permission, setuid, setgid and sticky bits. It gives 0 when stat fails, so a missing
// path never matches an expected mode.
mode_t Mode_Of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(NasSessionTool, CreatesAppAndAdminSessionsUnderTheRoot) {
  T_FAKE_NAS nas;
  // With /var gone, the tool has to create the session directory itself, so the 0750 checked below
  // is a mode the tool chose.
  std::string cmd = "rm -rf '" + nas.Path("/var") + "'";
  ASSERT_EQ(0, system(cmd.c_str()));

  T_RUN app = Tool("create --user alice --app tallowcast");
  ASSERT_EQ(0, app.status);
  const std::string app_id = Id_Of(app);
  ASSERT_TRUE(Is_Session_Id(app_id)) << app.out;
  EXPECT_EQ(0750u, Mode_Of(nas.Path(NAS_SESSION_DIR)));
  EXPECT_EQ(0640u, Mode_Of(nas.Path(std::string(NAS_SESSION_DIR) + "/" + app_id)));
  // An app session grants only its own app. The admin session below grants any app, which is why
  // it passes for "photos" and, after the delete, still passes for the first app.
  EXPECT_TRUE(Check_Session(app_id, "tallowcast"));
  EXPECT_FALSE(Check_Session(app_id, "photos"));
  const std::string text = nas.Read(std::string(NAS_SESSION_DIR) + "/" + app_id);
  EXPECT_EQ(0u, text.find("user=alice\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\napps=tallowcast\n")) << text;

  T_RUN admin = Tool("create --user root --admin --ttl 60");
  ASSERT_EQ(0, admin.status);
  const std::string admin_id = Id_Of(admin);
  EXPECT_NE(app_id, admin_id);
  EXPECT_TRUE(Check_Session(admin_id, "photos"));
  const std::string admin_text = nas.Read(std::string(NAS_SESSION_DIR) + "/" + admin_id);
  // The number after "expires=" is read as seconds; with --ttl 60 it must fall between the current
  // time (exclusive) and the current time plus 60.
  long long expires = atoll(admin_text.substr(admin_text.find("expires=") + 8).c_str());
  EXPECT_GT(expires, static_cast<long long>(time(nullptr)));
  EXPECT_LE(expires, static_cast<long long>(time(nullptr)) + 60);

  EXPECT_EQ(0, Tool("delete " + app_id).status);
  EXPECT_FALSE(nas.Exists(std::string(NAS_SESSION_DIR) + "/" + app_id));
  EXPECT_FALSE(Check_Session(app_id, "tallowcast"));
  // The file is already gone, so deleting the same id again must fail.
  EXPECT_NE(0, Tool("delete " + app_id).status);
  EXPECT_TRUE(Check_Session(admin_id, "tallowcast"));
}

// The store belongs to the NAS: root's, readable by the web server's group.
// A session that root makes there is root's too, 0640 with the store's
// group, so the program running as that user accepts it, and that user can
// write no session, for this app or any other.
TEST(NasSessionTool, SessionsStayRootsWithTheStoresGroup) {
  T_FAKE_NAS nas;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
  const uid_t kWebUser = 4242;
  const gid_t kWebGroup = 4343;
  const std::string store = NAS_SESSION_DIR;
  // Sets up the store the way the NAS owns it: root as owner, the web group, mode 0750.
  ASSERT_EQ(0, chown(nas.Path(store).c_str(), 0, kWebGroup));
  ASSERT_EQ(0, chmod(nas.Path(store).c_str(), 0750));
  T_RUN run = Tool("create --user alice --app tallowcast");
  ASSERT_EQ(0, run.status);
  const std::string file = nas.Path(store + "/" + Id_Of(run));
  struct stat st;
  ASSERT_EQ(0, stat(file.c_str(), &st));
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(kWebGroup, st.st_gid);
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(0750u, Mode_Of(nas.Path(store))) << "the store is left as its owner set it up";
  const std::string id = Id_Of(run);
  // The child takes on the web user's identity and exits with a different code for each check that
  // fails. 2 means the identity switch failed, 3 means the session was rejected, 4 means the
  // session file could be opened for writing, and 5 means a new file could be created in the
  // store.
  T_CHILD_RESULT as_web_user = Run_In_Child([&] {
    // Supplementary groups are cleared first, and setegid must come before seteuid, because once
    // the effective uid is not root the group can no longer be changed.
    if (setgroups(0, nullptr) != 0 || setegid(kWebGroup) != 0 || seteuid(kWebUser) != 0) _exit(2);
    if (!Check_Session(id, "tallowcast")) _exit(3);
    if (open(file.c_str(), O_WRONLY) >= 0) _exit(4);
    const std::string minted = nas.Path(store + "/" + std::string(40, 'M'));
    if (open(minted.c_str(), O_WRONLY | O_CREAT, 0600) >= 0) _exit(5);
    _exit(0);
  });
  EXPECT_EQ(0, as_web_user.m_nExitStatus);
}

TEST(NasSessionTool, RefusesBadArguments) {
  T_FAKE_NAS nas;
  // A file next to the session store that no rejected call may change.
  nas.Write("/var/run/nas/x", "keep");
  // The cases cover: missing or conflicting options; a ttl that is zero, negative or not a number;
  // an empty user or one containing '='; unknown options; --next given to create; next values that
  // are not a path starting with a single slash or that contain a space; delete with no id or with
  // a path; and an unknown verb.
  for (const char* args :
       {"", "create", "create --user alice", "create --app tallowcast",
        "create --user alice --admin --app tallowcast", "create --user '' --admin",
        "create --user alice --admin --ttl 0", "create --user alice --admin --ttl 5x",
        "create --user alice --admin --ttl -5", "create --user 'a=b' --admin",
        "create --user alice --admin --extra", "create --user alice --admin --next /x",
        "link --user alice", "link --user alice --app tallowcast --next //evil.example/",
        "link --user alice --app tallowcast --next tallowcast/",
        "link --user alice --app tallowcast --next '/a b'", "delete", "delete ../x",
        "remove x"}) {
    T_RUN run = Tool(args);
    EXPECT_NE(0, run.status) << args;
    EXPECT_EQ("", run.out) << args;
  }
  EXPECT_EQ("keep", nas.Read("/var/run/nas/x"));
  // Afterwards the store may hold only the session that T_FAKE_NAS made itself.
  size_t sessions = 0;
  for (const auto& entry : std::filesystem::directory_iterator(nas.Path(NAS_SESSION_DIR))) {
    EXPECT_EQ(nas.Session_Id(), entry.path().filename().string());
    ++sessions;
  }
  EXPECT_EQ(1u, sessions);
}

// The link names a token file that leads to a new session; signing in
// with it is the sign-in program's test.
TEST(NasSessionTool, LinkMakesASessionAndAOneTimeToken) {
  T_FAKE_NAS nas;
  // The tool prints the sign-in URL with the token as the query value, followed by a newline.
  const std::string prefix = std::string(SIGNIN_URL_PATH) + "?token=";
  struct Case {
    const char* args;
    const char* next;
    const char* apps;
  } cases[] = {
      {"link --user alice --app tallowcast", PAGE_URL_PATH, "apps=tallowcast"},
      {"link --user root --admin --ttl 60 --next " PAGE_URL_PATH "#renderers",
       PAGE_URL_PATH "#renderers", "admin=1"},
  };
  for (const Case& c : cases) {
    // before is read ahead of the run so that expires can be bounded on both sides even though the
    // clock moves during the run.
    const long long before = time(nullptr);
    T_RUN run = Tool(c.args);
    ASSERT_EQ(0, run.status) << c.args;
    ASSERT_EQ(0u, run.out.find(prefix)) << run.out;
    const std::string token = Id_Of(run).substr(prefix.size());
    EXPECT_TRUE(Is_Signin_Token(token)) << token;

    const std::string file = std::string(NAS_SIGNIN_DIR) + "/" + token;
    EXPECT_EQ(0700u, Mode_Of(nas.Path(NAS_SIGNIN_DIR)));
    EXPECT_EQ(0600u, Mode_Of(nas.Path(file)));
    const std::string text = nas.Read(file);
    // The token file begins with "sid=<id>\n". The substr call takes the characters from index 4
    // up to that newline.
    const std::string sid = text.substr(4, text.find('\n') - 4);
    EXPECT_EQ(0u, text.find("sid=")) << text;
    EXPECT_TRUE(Check_Session(sid, "tallowcast")) << text;
    EXPECT_NE(std::string::npos, nas.Read(std::string(NAS_SESSION_DIR) + "/" + sid).find(c.apps));
    long long expires = atoll(text.substr(text.find("\nexpires=") + 9).c_str());
    // expires must lie between before and now, each plus SIGNIN_TOKEN_SECONDS.
    EXPECT_GE(expires, before + SIGNIN_TOKEN_SECONDS);
    EXPECT_LE(expires, static_cast<long long>(time(nullptr)) + SIGNIN_TOKEN_SECONDS);
    EXPECT_NE(std::string::npos, text.find(std::string("\nnext=") + c.next + "\n")) << text;
  }
}

TEST(NasSessionTool, HugeLifetimeStaysInTheFuture) {
  T_FAKE_NAS nas;
  // The ttl is the largest signed 64-bit value, so adding it to the current time cannot fit. The
  // session must still come out valid, not already expired.
  T_RUN run = Tool("create --user alice --admin --ttl 9223372036854775807");
  ASSERT_EQ(0, run.status);
  EXPECT_TRUE(Check_Session(Id_Of(run), "tallowcast"));
}

}  // namespace
