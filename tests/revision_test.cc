// The configuration's revision: the ETag of every answer made from the
// configuration, and the If-Match by which a change refuses to overwrite
// what it has not seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "conf/kvx_conf.h"
#include "platform/nas_path_values.h"
#include "response/response.h"
#include "settings/get_setting.h"
#include "tests/conf_crash_fixture.h"
#include "tests/error_env.h"
#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

const char kKvx[] =
    "server_name = Den\nlanguage = en\nip_filter = 10.0.0.9,\n"
    "folders = /volume1/Music,/volume1/Video,\n";
const char kShare[] = "Music\nVideo\n";

// The header of every answer, without the empty line that ends it.
std::string Fixed_Lines() {
  const std::string header = CGI_HEADER;
  return header.substr(0, header.size() - 2);
}

void Furnish(const T_FAKE_NAS& nas) {
  Install_Conf(nas, kKvx, kShare);
  nas.Write(NAS_CONF_PATH, "[Shares]\nMusic = /volume1/Music\nVideo = /volume1/Video\n");
  nas.Write(DEVICE_LIST_PATH, "10.0.0.9\tTV\tDLNA\n");
  nas.Make_Dir("/volume1/Music");
  Add_Net_Interface(nas, "eth0", "0x1003");
}

// The entity tag of the answer's ETag line, or "" without one; the answer
// must have exactly one of them, or none.
std::string Tag_Of(const T_CGI_RESULT& result) {
  static const std::regex line("(?:^|\r\n)ETag: (\"[0-9a-f]{16}\")\r\n");
  std::smatch found;
  if (!std::regex_search(result.m_strHeader, found, line)) {
    EXPECT_EQ(std::string::npos, result.m_strHeader.find("ETag")) << result.m_strHeader;
    return "";
  }
  EXPECT_EQ(result.m_strHeader.find("ETag"), result.m_strHeader.rfind("ETag"));
  return found[1];
}

T_CGI_RESULT Set_If_Match(const T_FAKE_NAS& nas, const std::string& if_match,
                          const std::string& body) {
  T_CGI_REQUEST request;
  request.m_strMethod = "POST";
  request.m_strBody = "act=set&" + body;
  request.m_vExtraEnv = {"HTTP_IF_MATCH=" + if_match};
  return nas.Run_Cgi(request);
}

}  // namespace

// Each answer made from the configuration carries its revision; answers
// made from anything else keep the header they always had.
TEST(Revision, EveryAnswerFromTheConfigurationCarriesIt) {
  T_FAKE_NAS nas;
  Furnish(nas);
  const std::string tag = Revision_Tag(kKvx, kShare);
  for (const char* query :
       {"act=get", "act=getsharefolder", "act=getadvance", "act=getlist", "act=getblacklist",
        "act=checkname&value=Music", "act=checkname&value=Free", "act=checkpath&value=/Free",
        "act=checkscanning", "act=serverstatus"})
    EXPECT_EQ(tag, Tag_Of(nas.Get(query))) << query;
  for (const char* query : {"act=check_volume", "act=browse&value=/Music", "act=nothing",
                            "act=get&page=0", "act=set&name=x"}) {
    const T_CGI_RESULT result = nas.Get(query);
    EXPECT_EQ(CGI_HEADER, result.m_strHeader) << query;
  }
  EXPECT_EQ(CGI_HEADER, nas.Post("act=cleandevice", "").m_strHeader);
  T_CGI_REQUEST no_session;
  no_session.m_bWithCookie = false;
  no_session.m_strQuery = "act=get";
  EXPECT_EQ(CGI_HEADER, nas.Run_Cgi(no_session).m_strHeader);
}

// The revision is the content of KVX.conf and SHARE.conf: any change of
// either gives another, and the same files give the same one, whoever
// wrote them. A set answers with the revision it wrote.
TEST(Revision, FollowsTheContentOfBothFiles) {
  T_FAKE_NAS nas;
  Furnish(nas);
  const std::string first = Tag_Of(nas.Get("act=get"));
  nas.Write(SHARE_CONF_PATH, "Music\nVideos\n");
  const std::string share_changed = Tag_Of(nas.Get("act=get"));
  nas.Write(KVX_CONF_PATH, std::string(kKvx) + "x = y\n");
  const std::string both_changed = Tag_Of(nas.Get("act=get"));
  nas.Write(DBINFO_PATH, "1800000000\n9\n9\n9\n");
  nas.Write(UTF8_PATH, "other");
  EXPECT_EQ(both_changed, Tag_Of(nas.Get("act=get"))) << "DBINFO and UTF8 are no part of it";
  Install_Conf(nas, kKvx, kShare);
  EXPECT_EQ(first, Tag_Of(nas.Get("act=get")));
  EXPECT_NE(first, share_changed);
  EXPECT_NE(share_changed, both_changed);
  EXPECT_NE(first, both_changed);

  const T_CGI_RESULT set = nas.Post("act=set&name=Attic", "");
  ASSERT_EQ(SUCCESS_LINE, set.m_strBody);
  EXPECT_NE(first, Tag_Of(set));
  EXPECT_EQ(Tag_Of(set), Tag_Of(nas.Get("act=getsharefolder")));
  // A set that changes nothing writes nothing, and its revision stays.
  const T_CGI_RESULT same = nas.Post("act=set&name=Attic", "");
  EXPECT_EQ(Tag_Of(set), Tag_Of(same));
}

// A set with If-Match changes only the revision it names: one that another
// request changed meanwhile is refused with 412 and the 5412 line, before
// anything else of the change, and nothing is written. Its answer tells
// the revision as it is now.
TEST(Revision, SetChangesOnlyTheRevisionItNames) {
  T_FAKE_NAS nas;
  Furnish(nas);
  const std::string now = Revision_Tag(kKvx, kShare);
  const std::string stale = "\"0123456789abcdef\"";
  const std::string refused_header =
      "Status: 412 Precondition Failed\r\n" + Fixed_Lines() + "ETag: " + now + "\r\n\r\n";
  const std::string before = Conf_Snapshot(nas);
  const struct {
    const char* what;
    std::string body;
  } refused[] = {
      {"a name", "name=Attic"},
      {"a folder deleted", "delfolder=Music"},
      {"a malformed blacklist", "blacklist=nonsense"},
      {"a folder path that does not convert", "addfoldername=X&addfolderpath=/Nope/x"},
  };
  for (const std::string& if_match :
       {stale, "W/" + now, "\"" + now.substr(1, 15) + "\"", std::string("nonsense")}) {
    for (const auto& c : refused) {
      const T_CGI_RESULT result = Set_If_Match(nas, if_match, c.body);
      EXPECT_EQ(refused_header, result.m_strHeader) << if_match << ": " << c.what;
      EXPECT_EQ(CHANGED_SINCE_LINE, result.m_strBody) << if_match << ": " << c.what;
    }
  }
  EXPECT_EQ(before, Conf_Snapshot(nas));

  // Checks of the request itself come first, as for every set.
  EXPECT_EQ(BAD_PARAM_LINE, Set_If_Match(nas, stale, "name=a%0Ab").m_strBody);
  EXPECT_EQ(BAD_REQUEST_LINE, Set_If_Match(nas, now, "blacklist=nonsense").m_strBody);

  const T_CGI_RESULT named = Set_If_Match(nas, now, "name=Attic");
  EXPECT_EQ(SUCCESS_LINE, named.m_strBody);
  const std::string after_name = Tag_Of(named);
  EXPECT_EQ(Fixed_Lines() + "Tallowcast-Change: 1\r\nETag: " + after_name + "\r\n\r\n",
            named.m_strHeader);
  EXPECT_NE(now, after_name);
  const T_CGI_RESULT listed = Set_If_Match(nas, stale + ", " + after_name, "language=de-DE");
  EXPECT_EQ(SUCCESS_LINE, listed.m_strBody);
  EXPECT_EQ(SUCCESS_LINE, Set_If_Match(nas, "*", "delfolder=Video").m_strBody);
  EXPECT_EQ(SUCCESS_LINE, Set_If_Match(nas, "", "addfoldername=Video&addfolderpath=/Video").m_strBody);
  EXPECT_EQ("ip_filter = 10.0.0.9,\nlanguage = de\nserver_name = Attic\n"
            "folders = /volume1/Music,/volume1/Video,",
            nas.Read(KVX_CONF_PATH));
  EXPECT_EQ(kShare, nas.Read(SHARE_CONF_PATH));
}

// Where a decided change cannot be completed (the volume went read-only
// half way), readers answer from the configuration it decided, and so
// does their revision: the one the files have once the change is done.
TEST(Revision, ADecidedChangeHasItsOwnRevisionBeforeItIsDone) {
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  const std::string old_tag = Revision_Tag(nas.Read(KVX_CONF_PATH), nas.Read(SHARE_CONF_PATH));
  T_SETTINGS settings;
  T_FOLDERS folders;
  T_DBINFO dbinfo;
  ASSERT_TRUE(Read_Kvx_Conf(settings, folders, dbinfo).Ok());
  settings["server_name"] = "Renamed";
  std::rotate(folders.begin(), folders.begin() + 1, folders.end());
  {
    T_ERROR_ENV env;
    env.Fail(T_ERROR_ENV::RENAME, 2);
    ASSERT_FALSE(Write_Kvx_Conf(settings, folders).Ok());
  }
  ASSERT_TRUE(nas.Exists(CONF_COMMIT_PATH));
  const auto answer_with_header = [] {
    return Run_In_Child([] {
             setenv("QUERY_STRING", "", 1);
             setenv("REQUEST_METHOD", "GET", 1);
             O_APP_CGI_AGENT agent;
             Write_Answer(Get_Setting(agent, false));
           }).m_strOutput;
  };
  std::string during;
  {
    T_ERROR_ENV env;
    env.m_bReadOnlyFiles = true;
    during = answer_with_header();
    ASSERT_TRUE(nas.Exists(CONF_COMMIT_PATH));
  }
  const std::string after = answer_with_header();
  ASSERT_FALSE(nas.Exists(CONF_COMMIT_PATH));
  const std::string done_tag = Revision_Tag(nas.Read(KVX_CONF_PATH), nas.Read(SHARE_CONF_PATH));
  EXPECT_NE(old_tag, done_tag);
  EXPECT_NE(std::string::npos, during.find("\r\nETag: " + done_tag + "\r\n\r\n")) << during;
  EXPECT_NE(std::string::npos, after.find("\r\nETag: " + done_tag + "\r\n\r\n")) << after;
}
