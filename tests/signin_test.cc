/*
 * Runs the sign-in CGI against a fake NAS and checks that a one-time link token sets the session
 * cookie and redirects once, and that every other token, file or method gets one fixed 403 page.
 * Helpers send requests without a cookie, create tokens through the token code itself and count
 * what is left in the token directory. Racing claims are tested with forked processes, and the
 * rule on who owns a token file is tested only under root.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/nas/session_store.h"
#include "platform/nas_path_values.h"
#include "standin/signin_token.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

namespace {

// Token files sit directly under the sign-in directory, each named by its token text.
const std::string kTokens = NAS_SIGNIN_DIR "/";
// The whole refusal header is compared byte for byte, so any added, dropped or reordered header
// line fails these tests.
const std::string kRefused =
    "Status: 403 Forbidden\r\nContent-Type: text/html; charset=UTF-8\r\nCache-Control: no-store\r\n"
    "Content-Security-Policy: default-src 'none'; img-src data:; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\n\r\n";
const char kRefusedText[] = "<p>This sign-in link has been used or has expired.</p>";

// No session cookie is sent, so only the token in the query can sign in; env adds variables such
// as HTTPS to the CGI's environment.
T_CGI_RESULT Sign_In(const T_FAKE_NAS& nas, const std::string& query, const std::string& method = "GET",
                     const std::vector<std::string>& env = {}) {
  T_CGI_REQUEST request;
  request.m_pszProgram = NAS_SIGNIN_CGI;
  request.m_strQuery = query;
  request.m_strMethod = method;
  request.m_bWithCookie = false;
  request.m_vExtraEnv = env;
  return nas.Run_Cgi(request);
}

// The token is made for the fake NAS's own session, and next is where the redirect leads after
// sign-in; a nonzero result fails the test.
std::string Make_Token(const T_FAKE_NAS& nas, const std::string& next = SIGNIN_DEFAULT_NEXT) {
  std::string token;
  EXPECT_EQ(0, Create_Signin_Token(nas.Session_Id(), next, token));
  return token;
}

// Every entry is counted, so a claimed copy or a stray file shows up as well as the token file
// itself.
size_t Files_In(const T_FAKE_NAS& nas, const std::string& dir) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(nas.Path(dir))) {
    (void)entry;
    ++n;
  }
  return n;
}

// A refusal still exits 0: the 403 travels in the Status header, not in the exit status.
void Expect_Refused(const T_CGI_RESULT& result, const std::string& what) {
  EXPECT_EQ(0, result.m_nExitStatus) << what;
  EXPECT_EQ(kRefused, result.m_strHeader) << what;
  EXPECT_NE(std::string::npos, result.m_strBody.find(kRefusedText)) << what;
}

TEST(Signin, LinkSetsTheCookieAndLeadsToThePageOnce) {
  struct Case {
    std::vector<std::string> env;
    std::string next;
    std::string cookie_end;
  } cases[] = {
      {{}, SIGNIN_DEFAULT_NEXT, ""},
      {{"HTTPS=on"}, PAGE_URL_PATH "#renderers", "; Secure"},
      {{"HTTPS=off"}, "/", ""},
  };
  for (const Case& c : cases) {
    T_FAKE_NAS nas;
    const std::string token = Make_Token(nas, c.next);
    // The first token parameter is the one claimed; a second one and a lang before it do not
    // disturb sign-in.
    T_CGI_RESULT first = Sign_In(nas, "lang=en&token=" + token + "&token=other", "GET", c.env);
    EXPECT_EQ(0, first.m_nExitStatus);
    // Only HTTPS=on adds Secure to the cookie, and HTTPS=off is treated like no HTTPS at all; the
    // cookie carries the session id the token was made for.
    EXPECT_EQ("Status: 303 See Other\r\nLocation: " + c.next + "\r\nSet-Cookie: NAS_SID=" +
                  nas.Session_Id() + "; Path=/; HttpOnly; SameSite=Strict" + c.cookie_end +
                  "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n\r\n",
              first.m_strHeader);
    EXPECT_EQ("", first.m_strBody);
    EXPECT_EQ(0u, Files_In(nas, kTokens)) << "the token and its claimed copy are gone";
    Expect_Refused(Sign_In(nas, "token=" + token, "GET", c.env), "used twice");
  }
}

// Each case leaves a token file (or none) and sends one request; every
// one is refused with the same page.
TEST(Signin, RefusedLinks) {
  const std::string sid = "TestSession0123456789abcdefABCDEF0123";
  // Expiry is an absolute time in seconds, so now - 1 has already passed while now + 60 is still
  // open.
  const long long now = time(nullptr);
  struct Case {
    const char* what;
    std::string content;  // of the token file; empty: no file
    mode_t mode;
    std::string method;
    bool token_stays;
  } cases[] = {
      {"no such token", "", 0600, "GET", false},
      {"expired", "sid=" + sid + "\nexpires=" + std::to_string(now - 1) + "\nnext=" PAGE_URL_PATH "\n",
       0600, "GET", false},
      {"no expiry", "sid=" + sid + "\nnext=" PAGE_URL_PATH "\n", 0600, "GET", false},
      {"malformed session id", "sid=../x\nexpires=" + std::to_string(now + 60) + "\nnext=/\n", 0600,
       "GET", false},
      {"another site as next",
       "sid=" + sid + "\nexpires=" + std::to_string(now + 60) + "\nnext=//evil.example/\n", 0600,
       "GET", false},
      {"writable by others", "sid=" + sid + "\nexpires=" + std::to_string(now + 60) + "\nnext=/\n",
       0622, "GET", false},
      {"HEAD", "sid=" + sid + "\nexpires=" + std::to_string(now + 60) + "\nnext=/\n", 0600, "HEAD",
       true},
      {"POST", "sid=" + sid + "\nexpires=" + std::to_string(now + 60) + "\nnext=/\n", 0600, "POST",
       true},
  };
  // A token of 48 letters has a shape the CGI accepts, so each refusal here comes from the file's
  // contents, its mode or the method.
  const std::string token(48, 'T');
  for (const Case& c : cases) {
    T_FAKE_NAS nas;
    nas.Make_Dir(kTokens);
    if (!c.content.empty()) nas.Write(kTokens + token, c.content, c.mode);
    Expect_Refused(Sign_In(nas, "token=" + token, c.method), c.what);
    // Under GET the token file is gone after a refusal too, while HEAD and POST leave it as the
    // only file in the directory.
    EXPECT_EQ(c.token_stays, nas.Exists(kTokens + token)) << c.what;
    EXPECT_EQ(c.token_stays ? 1u : 0u, Files_In(nas, kTokens)) << c.what;
  }
}

// Texts that are no token never reach the file system, even where a file
// of that name would be a valid token.
TEST(Signin, MalformedTokensNeverReachTheFileSystem) {
  T_FAKE_NAS nas;
  const std::string valid = "sid=" + nas.Session_Id() + "\nexpires=" +
                            std::to_string(time(nullptr) + 60) + "\nnext=/\n";
  // Valid contents are placed at names just beside the real token: outside the token directory,
  // one letter short, one letter long, and with a leading dot.
  const std::string good(48, 'a');
  nas.Write("/var/run/nas/" + good, valid, 0600);
  nas.Write(kTokens + good.substr(1), valid, 0600);
  nas.Write(kTokens + good + "b", valid, 0600);
  nas.Write(kTokens + "." + good.substr(1), valid, 0600);
  // No query names a token file exactly: a path with "../", wrong lengths, a percent-encoded first
  // letter, a capitalised parameter name, an empty value and no query at all.
  for (const std::string& query :
       {"token=../" + good, "token=" + good.substr(1), "token=" + good + "b", "token=." + good.substr(1),
        "token=%61" + good.substr(1), "Token=" + good.substr(1) + "a", std::string("token="),
        std::string()}) {
    Expect_Refused(Sign_In(nas, query), query);
  }
  // All three planted files in the token directory remain, so none was claimed or removed.
  EXPECT_EQ(3u, Files_In(nas, kTokens));
  EXPECT_TRUE(nas.Exists("/var/run/nas/" + good));
}

TEST(Signin, LinkToAnotherFileIsRefused) {
  T_FAKE_NAS nas;
  const std::string token = Make_Token(nas);
  // The link's target holds the same valid contents, so only the link itself can cause the
  // refusal.
  nas.Write("/elsewhere", nas.Read(kTokens + token), 0600);
  ASSERT_EQ(0, unlink(nas.Path(kTokens + token).c_str()));
  ASSERT_EQ(0, symlink(nas.Path("/elsewhere").c_str(), nas.Path(kTokens + token).c_str()));
  Expect_Refused(Sign_In(nas, "token=" + token), "symbolic link");
  // The target of the link is left in place.
  EXPECT_TRUE(nas.Exists("/elsewhere"));
}

// Many requests for one link at the same moment: exactly one signs in.
TEST(Signin, RacingClaimsLetOneIn) {
  T_FAKE_NAS nas;
  const std::string token = Make_Token(nas);
  std::vector<pid_t> children;
  // Sixteen forked children claim the same token, and each exits 0 only if it won the claim and
  // got the right session id.
  for (int i = 0; i < 16; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string sid, next;
      // _exit skips the child's exit handlers and buffered output, which belong to the parent test
      // process.
      _exit(Claim_Signin_Token(token, sid, next) && sid == nas.Session_Id() ? 0 : 1);
    }
    children.push_back(pid);
  }
  int winners = 0;
  for (pid_t pid : children)
    if (Wait_For_Child(pid, "a claim of the link") == 0) ++winners;
  EXPECT_EQ(1, winners);
  // The losing claims leave nothing behind either: the directory ends empty.
  EXPECT_EQ(0u, Files_In(nas, kTokens));
}

// A next path must start with one slash and hold no space, backslash, control character or DEL;
// "//" and full URLs are refused, while a query and a fragment are allowed.
TEST(Signin, NextPaths) {
  struct Case {
    const char* path;
    bool valid;
  } cases[] = {
      {PAGE_URL_PATH, true},   {"/", true},           {"/a/b?c=d#e", true},
      {"", false},             {"tallowcast/", false}, {"//evil.example/", false},
      {"/a b", false},         {"/a\\b", false},       {"/a\tb", false},
      {"/a\nb", false},        {"/a\x7f", false},      {"https://evil.example/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.valid, Is_Signin_Next(c.path)) << c.path;
}

// Root makes links for a web server that runs as its own user and owns
// the token directory: the token file must be that user's.
TEST(Signin, TokenFileGoesToTheOwnerOfTheDirectory) {
  // Changing a directory's owner to another user needs root, so without it the test is skipped.
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  T_FAKE_NAS nas;
  nas.Make_Dir(kTokens);
  // The directory is handed to a user other than root before the token is made.
  ASSERT_EQ(0, chown(nas.Path(kTokens).c_str(), 4321, 4321));
  const std::string token = Make_Token(nas);
  struct stat st;
  ASSERT_EQ(0, stat(nas.Path(kTokens + token).c_str(), &st));
  EXPECT_EQ(4321u, st.st_uid);
  // Only the permission bits are compared, and 0600 lets no one but the owner read or write the
  // file.
  EXPECT_EQ(0600u, st.st_mode & 07777);
  // Root itself refuses a file owned by another user.
  std::string sid, next;
  EXPECT_FALSE(Claim_Signin_Token(token, sid, next));
}

}  // namespace
