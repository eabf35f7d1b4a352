#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/nas/cgi_agent.h"
#include "platform/nas/session_store.h"
#include "platform/nas_path_values.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

namespace {

const char kStore[] = NAS_SESSION_DIR "/";
const std::string kId = "Abcdefghijklmnopqrstuvwxyz012345";  // 32 characters
const std::string kOtherId = "OtherAppSession0123456789abcdefABCDEF";
const std::string kExpiredId = "ExpiredSession0123456789abcdefABCDEF";

std::string Session_Text(const std::string& apps, long expires_in) {
  std::string text = "user=tester\nexpires=" + std::to_string(time(nullptr) + expires_in) + "\n";
  return text + (apps.empty() ? "admin=1\n" : "apps=" + apps + "\n");
}

struct T_HEADERS {
  const char* fetch_site;  // HTTP_SEC_FETCH_SITE, null: not sent
  const char* origin;      // HTTP_ORIGIN
  const char* host;        // HTTP_HOST
  const char* https = nullptr;  // HTTPS, as the web server sets it
};

// Revive_Session as main calls it, with the cookie header of a browser.
int Revive(const std::string& cookie, int kind = 0, T_HEADERS headers = {nullptr, nullptr, nullptr, nullptr}) {
  T_CHILD_RESULT child = Run_In_Child([&] {
    setenv("HTTP_COOKIE", cookie.c_str(), 1);
    setenv("QUERY_STRING", "", 1);
    setenv("REQUEST_METHOD", "GET", 1);
    Set_Or_Unset("HTTP_SEC_FETCH_SITE", headers.fetch_site);
    Set_Or_Unset("HTTP_ORIGIN", headers.origin);
    Set_Or_Unset("HTTP_HOST", headers.host);
    Set_Or_Unset("HTTPS", headers.https);
    O_APP_CGI_AGENT agent;
    _exit(agent.Revive_Session(kind, "tallowcast") == 0 ? 0 : 1);
  });
  return child.m_nExitStatus;
}

TEST(Session, ValidSessionsRevive) {
  struct Case {
    const char* apps;
    bool valid;
  } cases[] = {
      {"", true},
      {"tallowcast", true},
      {"photos,tallowcast,music", true},
      {"photos", false},
      {"tallowcastx", false},
      {"Tallowcast", false},
      {"photos,tallow", false},
  };
  for (const Case& c : cases) {
    T_FAKE_NAS nas;
    nas.Write(kStore + kId, Session_Text(c.apps, 600), 0600);
    EXPECT_EQ(c.valid, Check_Session(kId, "tallowcast")) << c.apps;
    EXPECT_EQ(c.valid ? 0 : 1, Revive("NAS_SID=" + kId)) << c.apps;
  }
}

TEST(Session, RefusedSessionFiles) {
  struct Case {
    const char* what;
    std::string content;
    mode_t mode;
  } cases[] = {
      {"expired", Session_Text("tallowcast", -1), 0600},
      {"no expiry", "user=tester\nadmin=1\n", 0600},
      {"bad expiry", "user=tester\nexpires=soon\nadmin=1\n", 0600},
      {"expiry with junk", "user=tester\nexpires=99999999999x\nadmin=1\n", 0600},
      {"neither admin nor apps", "user=tester\nexpires=99999999999\n", 0600},
      {"admin other than 1", "user=tester\nexpires=99999999999\nadmin=yes\n", 0600},
      {"group-writable", Session_Text("", 600), 0620},
      {"writable by others", Session_Text("", 600), 0602},
  };
  for (const Case& c : cases) {
    T_FAKE_NAS nas;
    nas.Write(kStore + kId, c.content, c.mode);
    EXPECT_FALSE(Check_Session(kId, "tallowcast")) << c.what;
  }
}

// Another user's file in the store could be planted there to let its
// maker in: a session file belongs to root or to the user the program runs as.
TEST(Session, FileOwnedByRootOrTheRunningUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
  const uid_t kWebUser = 4242, kOtherUser = 4343;
  struct Case {
    uid_t owner;
    uid_t running_as;
    bool valid;
  } cases[] = {
      {0, 0, true},
      {kOtherUser, 0, false},
      {kWebUser, kWebUser, true},
      {0, kWebUser, true},
      {kOtherUser, kWebUser, false},
  };
  for (const Case& c : cases) {
    T_FAKE_NAS nas;
    nas.Write(kStore + kId, Session_Text("tallowcast", 600), 0644);
    ASSERT_EQ(0, chown(nas.Path(kStore).c_str(), c.running_as, c.running_as));
    ASSERT_EQ(0, chown(nas.Path(kStore + kId).c_str(), c.owner, c.owner));
    T_CHILD_RESULT child = Run_In_Child([&] {
      if (setegid(c.running_as) != 0 || seteuid(c.running_as) != 0) _exit(2);
      _exit(Check_Session(kId, "tallowcast") ? 0 : 1);
    });
    EXPECT_EQ(c.valid ? 0 : 1, child.m_nExitStatus) << c.owner << " as " << c.running_as;
  }
}

// Another site's page can send the owner's cookie with a request to the
// program; the browser's Fetch Metadata and Origin headers tell such a
// request apart, and it is refused before the session is looked at.
TEST(Session, CrossSiteRequestsAreRefused) {
  const char kHost[] = "nas.local:8080";
  struct Case {
    T_HEADERS headers;
    bool valid;
  } cases[] = {
      {{nullptr, nullptr, kHost}, true},  // curl, scripts, older browsers
      {{"same-origin", nullptr, kHost}, true},
      {{"none", nullptr, kHost}, true},  // typed in, or a bookmark
      {{"same-origin", "http://nas.local:8080", kHost}, true},
      {{nullptr, "https://nas.local:8080", kHost, "on"}, true},
      {{"same-origin", "https://nas.local:8080", kHost, "on"}, true},
      // The origin's scheme must be the request's own: a page served over
      // HTTPS is another origin than the plain-HTTP settings page.
      {{nullptr, "https://nas.local:8080", kHost}, false},
      {{nullptr, "https://nas.local:8080", kHost, "off"}, false},
      {{nullptr, "https://nas.local:8080", kHost, ""}, false},
      {{nullptr, "http://nas.local:8080", kHost, "on"}, false},
      {{"cross-site", nullptr, kHost}, false},
      {{"same-site", nullptr, kHost}, false},
      {{"", nullptr, kHost}, false},
      {{"Same-Origin", nullptr, kHost}, false},
      {{nullptr, "https://evil.example", kHost}, false},
      {{"same-origin", "https://evil.example", kHost}, false},
      {{"cross-site", "http://nas.local:8080", kHost}, false},
      {{nullptr, "null", kHost}, false},
      {{nullptr, "", kHost}, false},
      {{nullptr, "http://nas.local", kHost}, false},
      {{nullptr, "http://nas.local:8080/", kHost}, false},
      {{nullptr, "http://nas.local:80800", kHost}, false},
      {{nullptr, "ftp://nas.local:8080", kHost}, false},
      {{nullptr, "http://nas.local:8080.evil.example", kHost}, false},
      {{nullptr, "http://", ""}, false},
      {{nullptr, "http://nas.local:8080", nullptr}, false},
  };
  T_FAKE_NAS nas;
  nas.Write(kStore + kId, Session_Text("tallowcast", 600), 0600);
  for (const Case& c : cases) {
    const T_HEADERS& h = c.headers;
    EXPECT_EQ(c.valid ? 0 : 1, Revive("NAS_SID=" + kId, 0, h))
        << (h.fetch_site ? h.fetch_site : "-") << " " << (h.origin ? h.origin : "-") << " "
        << (h.host ? h.host : "-") << " " << (h.https ? h.https : "-");
  }
}

TEST(Session, RefusedWhenNotARegularFile) {
  T_FAKE_NAS nas;
  EXPECT_FALSE(Check_Session(kId, "tallowcast"));  // missing

  nas.Write("/elsewhere", Session_Text("", 600), 0600);
  ASSERT_EQ(0, symlink(nas.Path("/elsewhere").c_str(), nas.Path(kStore + kId).c_str()));
  EXPECT_FALSE(Check_Session(kId, "tallowcast"));
  unlink(nas.Path(kStore + kId).c_str());

  ASSERT_EQ(0, mkfifo(nas.Path(kStore + kId).c_str(), 0600));
  EXPECT_FALSE(Check_Session(kId, "tallowcast"));
  unlink(nas.Path(kStore + kId).c_str());

  nas.Make_Dir(kStore + kId);
  EXPECT_FALSE(Check_Session(kId, "tallowcast"));
}

// Each id below names a valid admin session file if it were joined to the
// store's path, so only the id check keeps them out.
TEST(Session, MalformedIdsNeverReachTheFileSystem) {
  T_FAKE_NAS nas;
  const std::string valid = Session_Text("", 600);
  nas.Write("/var/run/nas/x", valid, 0600);
  nas.Write("/var/run/nas/" + kId, valid, 0600);
  nas.Write(kStore + std::string("short"), valid, 0600);
  nas.Write(kStore + kId.substr(0, 31), valid, 0600);
  nas.Write(kStore + std::string(129, 'a'), valid, 0600);
  nas.Write(kStore + kId + "-x", valid, 0600);
  nas.Write(kStore + kId + "%41", valid, 0600);
  nas.Make_Dir(kStore + kId + "/sub");
  nas.Write(kStore + kId + "/sub/" + kId, valid, 0600);

  for (const std::string& id :
       {std::string("../x"), "../" + kId, std::string("short"), kId.substr(0, 31),
        std::string(129, 'a'), kId + "-x", kId + "%41", kId + "/sub/" + kId, std::string()}) {
    EXPECT_FALSE(Is_Session_Id(id)) << id;
    EXPECT_FALSE(Check_Session(id, "tallowcast")) << id;
    EXPECT_EQ(1, Revive("NAS_SID=" + id)) << id;
  }
  nas.Write(kStore + std::string(128, 'a'), valid, 0600);
  EXPECT_TRUE(Check_Session(std::string(128, 'a'), "tallowcast"));
}

TEST(Session, CookieAndKind) {
  T_FAKE_NAS nas;
  nas.Write(kStore + kId, Session_Text("tallowcast", 600), 0600);
  EXPECT_EQ(0, Revive("NAS_SID=" + kId));
  EXPECT_EQ(0, Revive("lang=en; NAS_SID=" + kId + "; theme=dark"));
  EXPECT_EQ(0, Revive("NAS_SID=" + kId + "; NAS_SID=other"));
  // Another port of the same host can plant a cookie of the same name, which
  // the browser may send first: each is tried in order.
  nas.Write(kStore + kOtherId, Session_Text("photos", 600), 0600);
  nas.Write(kStore + kExpiredId, Session_Text("tallowcast", -1), 0600);
  EXPECT_EQ(0, Revive("NAS_SID=other; NAS_SID=" + kId));
  EXPECT_EQ(0, Revive("NAS_SID=; lang=en; NAS_SID=" + kId));
  EXPECT_EQ(0, Revive("NAS_SID=" + kExpiredId + "; NAS_SID=" + kOtherId + "; NAS_SID=" + kId));
  EXPECT_EQ(1, Revive("NAS_SID=" + kExpiredId + "; NAS_SID=" + kOtherId + "; NAS_SID=x"));
  EXPECT_EQ(1, Revive("XNAS_SID=" + kId));
  EXPECT_EQ(1, Revive("nas_sid=" + kId));
  EXPECT_EQ(1, Revive(""));
  for (int kind : {1, -1, 2})
    EXPECT_EQ(1, Revive("NAS_SID=" + kId, kind)) << kind;
}

}  // namespace
