#include <elf.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/nas_path_values.h"
#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

namespace fs = std::filesystem;

// Every entry under the root with its kind, size, modification time and,
// for files, content.
std::map<std::string, std::string> Snapshot(const T_FAKE_NAS& nas) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(nas.Root())) {
    struct stat st;
    lstat(entry.path().c_str(), &st);
    std::string name = entry.path().string().substr(nas.Root().size());
    std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) facts += " " + nas.Read(name);
    entries[name] = facts;
  }
  return entries;
}

// A NAS with every file a handler could read, write or run.
void Furnish(const T_FAKE_NAS& nas) {
  Install_Conf(nas, "server_name = Box\nfolders = /volume1/Music,\n", "Music\n");
  nas.Write(SAMPLE_DB_PATH, "");
  nas.Write(DEVICE_LIST_PATH, "192.168.1.9 TV profile\n");
  nas.Write(NAS_CONF_PATH, "[Basic]\nDateFormat = 1\nTimeFormat = 2\n[Shares]\nMusic = /volume1/Music\n");
  nas.Write(CONTROL_SCRIPT_PATH,
            "#!/bin/sh\ntouch \"$NAS_ROOT/ran-control-script\"\n", 0755);
  nas.Write(NAS_JAVA_PATH, "#!/bin/sh\ntouch \"$NAS_ROOT/ran-java\"\n", 0755);
  nas.Make_Dir("/volume1/Music");
  Add_Net_Interface(nas, "eth0", "0x1003");
}

// Every regular file under the root with its content, but the session
// store (each fake NAS writes its own expiry time).
std::map<std::string, std::string> Contents(const T_FAKE_NAS& nas) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(nas.Root())) {
    const std::string name = entry.path().string().substr(nas.Root().size());
    // A history entry holds the time it was written: it is compared by name.
    if (entry.is_regular_file() && !entry.is_symlink() && name.rfind(NAS_SESSION_DIR, 0) != 0)
      files[name] = name.rfind(HISTORY_DIR, 0) == 0 ? "" : nas.Read(name);
  }
  return files;
}

// True when the ELF program, of either class, names a program interpreter
// (the dynamic loader), so the system must load libraries to start it.
template <typename Header, typename Segment>
bool Names_Interpreter(std::ifstream& in) {
  Header header;
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Segment segment;
    in.seekg(header.e_phoff + i * header.e_phentsize);
    if (in.read(reinterpret_cast<char*>(&segment), sizeof segment) && segment.p_type == PT_INTERP)
      return true;
  }
  return false;
}

bool Needs_Loader(const char* program) {
  std::ifstream in(program, std::ios::binary);
  unsigned char ident[EI_NIDENT];
  if (!in.read(reinterpret_cast<char*>(ident), sizeof ident) || memcmp(ident, ELFMAG, SELFMAG) != 0)
    throw std::runtime_error(std::string("not an ELF program: ") + program);
  return ident[EI_CLASS] == ELFCLASS64 ? Names_Interpreter<Elf64_Ehdr, Elf64_Phdr>(in)
                                       : Names_Interpreter<Elf32_Ehdr, Elf32_Phdr>(in);
}

// The header without the ETag line that an answer made from the
// configuration carries (revision_test.cc checks which do), and the
// Tallowcast-Change line before it of an answer that changed it.
std::string Untagged(const std::string& header) {
  static const std::regex tag_line(
      "(Tallowcast-Change: [0-9]+\r\n)?ETag: \"[0-9a-f]{16}\"\r\n(?=\r\n$)");
  return std::regex_replace(header, tag_line, "");
}

// `from_conf`: the answer is made from the configuration, and so carries
// its revision.
void Expect_Answer(const T_CGI_RESULT& result, const std::string& body, const std::string& what,
                   bool from_conf = false) {
  EXPECT_EQ(0, result.m_nExitStatus) << what;
  EXPECT_EQ(CGI_HEADER, Untagged(result.m_strHeader)) << what;
  EXPECT_EQ(from_conf, Untagged(result.m_strHeader) != result.m_strHeader) << what;
  EXPECT_EQ(body, result.m_strBody) << what;
}

TEST(Entry, NoValidSessionGets5000AndTouchesNoFile) {
  T_FAKE_NAS nas;
  Furnish(nas);
  const std::string store = NAS_SESSION_DIR "/";
  nas.Write_Session("ExpiredSession0123456789abcdefABCDEF", "tallowcast", -10);
  nas.Write_Session("OtherAppSession0123456789abcdefABCDEF", "photos");
  nas.Write_Session("OpenSession0123456789abcdefABCDEF0123", "tallowcast");
  chmod(nas.Path(store + "OpenSession0123456789abcdefABCDEF0123").c_str(), 0622);
  nas.Write_Session("x", "tallowcast");
  const std::map<std::string, std::string> before = Snapshot(nas);

  const std::vector<std::string> cookies = {
      "",
      "lang=en",
      "NAS_SID=",
      "NAS_SID=../x",
      "NAS_SID=x",
      "NAS_SID=Unknown0123456789abcdefABCDEF0123",
      "NAS_SID=ExpiredSession0123456789abcdefABCDEF",
      "NAS_SID=OtherAppSession0123456789abcdefABCDEF",
      "NAS_SID=OpenSession0123456789abcdefABCDEF0123",
      "SID=" + nas.Session_Id(),
  };
  std::vector<std::string> queries = {"", "act=", "act=nothing"};
  for (const char* act : ACTS) queries.push_back(std::string("act=") + act + "&page=1&value=x");
  for (const std::string& cookie : cookies) {
    for (const std::string& query : queries) {
      T_CGI_REQUEST request;
      request.m_bWithCookie = false;
      request.m_strCookie = cookie;
      request.m_strQuery = query;
      Expect_Answer(nas.Run_Cgi(request), NO_SESSION_LINE, "[" + cookie + "] " + query);
    }
    T_CGI_REQUEST post;
    post.m_bWithCookie = false;
    post.m_strCookie = cookie;
    post.m_strMethod = "POST";
    post.m_strBody = "act=set&name=Changed";
    Expect_Answer(nas.Run_Cgi(post), NO_SESSION_LINE, "[" + cookie + "] POST set");
  }
  EXPECT_EQ(before, Snapshot(nas));
}

// Another site's page can make the browser send the owner's cookie; every
// operation refuses such a request as it refuses a missing session.
TEST(Entry, CrossSiteRequestsGet5000AndTouchNoFile) {
  T_FAKE_NAS nas;
  Furnish(nas);
  const std::map<std::string, std::string> before = Snapshot(nas);
  const std::vector<std::vector<std::string>> cross_site = {
      {"HTTP_SEC_FETCH_SITE=cross-site"},
      {"HTTP_SEC_FETCH_SITE=same-site", "HTTP_HOST=nas.local"},
      {"HTTP_ORIGIN=https://evil.example", "HTTP_HOST=nas.local"},
      {"HTTP_ORIGIN=null", "HTTP_HOST=nas.local"},
  };
  for (const std::vector<std::string>& headers : cross_site) {
    for (const char* act : ACTS) {
      T_CGI_REQUEST request;
      request.m_strMethod = "POST";
      request.m_strBody = std::string("act=") + act + "&name=Changed&value=x&delfolder=Music";
      request.m_vExtraEnv = headers;
      Expect_Answer(nas.Run_Cgi(request), NO_SESSION_LINE, headers[0] + " " + act);
    }
  }
  EXPECT_EQ(before, Snapshot(nas));

  T_CGI_REQUEST same_origin;
  same_origin.m_strQuery = "act=check_volume";
  same_origin.m_vExtraEnv = {"HTTP_SEC_FETCH_SITE=same-origin", "HTTP_ORIGIN=http://nas.local",
                             "HTTP_HOST=nas.local"};
  Expect_Answer(nas.Run_Cgi(same_origin), SUCCESS_LINE, "same origin");
}

// Only a POST changes anything: an image or a link on a page of another
// port of the NAS host sends a GET with the owner's cookie and without
// Origin, and HEAD is what link checkers and prefetchers send. Every other
// method is answered 5301 and writes, empties and runs nothing.
TEST(Entry, OnlyAPostRunsAnOperationThatChangesState) {
  T_FAKE_NAS nas;
  Furnish(nas);
  const std::map<std::string, std::string> before = Snapshot(nas);
  for (const char* method : {"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "PATCH", "post", ""}) {
    for (const char* query : {"act=set&name=Changed", "act=set&delfolder=Music", "act=scan",
                              "act=restart", "act=cleandevice"}) {
      T_CGI_REQUEST request;
      request.m_strMethod = method;
      request.m_strQuery = query;
      Expect_Answer(nas.Run_Cgi(request), BAD_REQUEST_LINE, std::string(method) + " " + query);
    }
  }
  EXPECT_EQ(before, Snapshot(nas));

  for (const char* method : {"GET", "HEAD", "PUT", "OPTIONS", "POST"}) {
    T_CGI_REQUEST read_only;
    read_only.m_strMethod = method;
    read_only.m_strQuery = "act=checkname&value=Rock";
    Expect_Answer(nas.Run_Cgi(read_only), SUCCESS_LINE, std::string(method) + " checkname", true);
  }
  Expect_Answer(nas.Post("act=set&name=Changed", ""), SUCCESS_LINE, "POST set", true);
}

// The tests run a build with the sanitizers; the NAS runs the shipped one,
// which must start without a loader or libraries and answer alike.
TEST(Entry, ShippedProgramIsStaticAndAnswersAsTheCheckedBuild) {
  EXPECT_FALSE(Needs_Loader(TALLOWCAST_CGI));
  // Under emulation the tests run the shipped program as the checked one.
  if (std::string(TALLOWCAST_CHECKED_CGI) != TALLOWCAST_CGI) {
    EXPECT_TRUE(Needs_Loader(TALLOWCAST_CHECKED_CGI));
  }
  const std::string block = Url_Encode("[{\"ip\":\"192.168.1.9\",\"enable\":false}]");
  const std::vector<std::string> queries = {
      "act=get",
      "act=getsharefolder&page=1&limit=5",
      "act=getadvance",
      "act=getlist",
      "act=checkname&value=Music",
      "act=checkpath&value=%2FMusic",
      "act=check_volume",
      "act=restart",
      "act=cleandevice",
      "act=set&name=Attic&addfoldername=Jazz&addfolderpath=%2FMusic%2FJazz&blacklist=" + block,
      "act=set&delfolder=Music",
      "act=nothing",
  };
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    T_FAKE_NAS checked_nas, shipped_nas;
    Furnish(checked_nas);
    Furnish(shipped_nas);
    T_CGI_REQUEST request;
    request.m_strMethod = "POST";
    request.m_strQuery = query;
    const T_CGI_RESULT checked = checked_nas.Run_Cgi(request);
    request.m_pszProgram = TALLOWCAST_CGI;
    const T_CGI_RESULT shipped = shipped_nas.Run_Cgi(request);
    EXPECT_EQ(0, shipped.m_nExitStatus);
    EXPECT_EQ(CGI_HEADER, Untagged(shipped.m_strHeader));
    EXPECT_EQ(checked.m_strBody, shipped.m_strBody);
    EXPECT_EQ(checked.m_strHeader, shipped.m_strHeader);
    EXPECT_EQ(Contents(checked_nas), Contents(shipped_nas));
  }
}

TEST(Entry, ActOutsideTheTableGets5301) {
  T_FAKE_NAS nas;
  for (const char* query :
       {"", "act", "act=", "page=1", "act=GET", "act=get%20", "act=get+", "act=%20get",
        "act=Get", "act=check-volume", "act=Check_Volume", "act=check_volume%0A",
        "act=getsharefolderx", "act=nothing&act=get", "act=check_volume&x=%ZZ",
        "act=check_volume%00", "Act=get"}) {
    Expect_Answer(nas.Get(query), BAD_REQUEST_LINE, query);
  }
  Expect_Answer(nas.Post("", "act=GET"), BAD_REQUEST_LINE, "POST act=GET");
  Expect_Answer(nas.Post("act=nothing", "act=check_volume"), BAD_REQUEST_LINE, "query act first");
}

}  // namespace
