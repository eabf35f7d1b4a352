#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"

namespace {

const char kFree[] = "{ \"success\": true }\n";
const char kBadParam[] = "{ \"success\": false, \"error_code\": 5302 }\n";
const char kNameUsed[] =
    "{ \"success\": false, \"error_code\": 5008, \"error_msg\": \"The name has been used\" }\n";
const char kPathUsed[] =
    "{ \"success\": false, \"error_code\": 5008, \"error_msg\": \"The path has been used\" }\n";
const char kConfFiles[] =
    "{ \"success\": false, \"error_code\": 5006, \"error_msg\": \"Can't open configure files\" }\n";

}  // namespace

TEST(CheckFolder, NamesAndShownPaths) {
  FakeNas nas;
  Install_Conf(nas,
               "folders = /volume1/Music,/volume1/Music/Jazz,/volume2/Music,volume1/Film,/volume3,",
               "Music\nJazz\nPop\nRel\nWhole\n");
  const std::string before = Conf_Snapshot(nas);
  const char* const cases[][2] = {
      {"act=checkname&value=Music", kNameUsed},
      {"act=checkname&value=Whole", kNameUsed},
      {"act=checkname&value=music", kFree},
      {"act=checkname&value=Music%20", kFree},
      {"act=checkname&value=%20", kFree},
      {"act=checkname&value=%2Fvolume1%2FMusic", kFree},
      {"act=checkname&value=%2FMusic", kFree},
      {"act=checkpath&value=%2FMusic", kPathUsed},
      {"act=checkpath&value=%2FMusic%2FJazz", kPathUsed},
      {"act=checkpath&value=%2FFilm", kPathUsed},
      {"act=checkpath&value=%2Fvolume3", kPathUsed},
      {"act=checkpath&value=%2Fvolume1%2FMusic", kFree},
      {"act=checkpath&value=Music", kFree},
      {"act=checkpath&value=%2FMusic%2F", kFree},
      {"act=checkpath&value=%2Fmusic", kFree},
      {"act=checkpath&value=Jazz", kFree},
      {"act=checkpath&value=%20", kFree},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    T_CGI_RESULT result = nas.Get(c[0]);
    EXPECT_EQ(0, result.m_nExitStatus);
    EXPECT_EQ(c[1], result.m_strBody);
  }
  EXPECT_EQ(before, Conf_Snapshot(nas));
}

TEST(CheckFolder, MissingValueAnswersBeforeAnyFileIsRead) {
  FakeNas nas;
  for (const char* query : {"act=checkname", "act=checkname&value=", "act=checkpath",
                            "act=checkpath&value="})
    EXPECT_EQ(kBadParam, nas.Get(query).m_strBody) << query;
}

TEST(CheckFolder, EmptyListAndUnreadableConfiguration) {
  FakeNas nas;
  Install_Conf(nas, "server_name = Den\n", "Music\n");
  EXPECT_EQ(kFree, nas.Get("act=checkname&value=Music").m_strBody);
  EXPECT_EQ(kFree, nas.Get("act=checkpath&value=%2FMusic").m_strBody);

  nas.Write(KVX_CONF_FILE, "folders = /volume1/Music,");
  unlink(nas.Path(DBINFO_FILE).c_str());
  EXPECT_EQ(kConfFiles, nas.Get("act=checkname&value=Music").m_strBody);
  EXPECT_EQ(kConfFiles, nas.Get("act=checkpath&value=%2FMusic").m_strBody);
}
