// Every operation that reads the configuration answers the same 5006 line
// when one of its three files cannot be read, and changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

TEST(UnreadableConfiguration, EveryReaderAnswers5006) {
  // No device file either: "getlist" must answer for the configuration
  // before it looks for one. "scan" reads it only after it has launched
  // the scanner, so the scanner tests cover it.
  const char* const queries[] = {
      "act=get",       "act=getsharefolder", "act=getadvance",
      "act=getlist",   "act=set&name=New",   "act=checkname&value=Music",
      "act=checkpath&value=%2FMusic",        "act=checkscanning",
  };
  for (const char* missing : {KVX_CONF_PATH, SHARE_CONF_PATH, DBINFO_PATH}) {
    T_FAKE_NAS nas;
    Install_Conf(nas, "server_name = Den\nfolders = /volume1/Music,", "Music\n");
    ASSERT_EQ(0, unlink(nas.Path(missing).c_str()));
    const std::string before = Conf_Snapshot(nas);
    for (const char* query : queries) {
      SCOPED_TRACE(std::string(missing) + " missing, " + query);
      T_CGI_RESULT result = nas.Post(query, "");
      EXPECT_EQ(0, result.m_nExitStatus);
      EXPECT_EQ(CONF_FILES_LINE, result.m_strBody);
    }
    EXPECT_EQ(before, Conf_Snapshot(nas));
  }
}
