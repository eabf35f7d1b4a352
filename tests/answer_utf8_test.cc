/*
 * Checks that ill-formed bytes in the configuration, the share list, the database info file, the
 * device list and an interface name leave every listed query as valid UTF-8. In each answer the
 * bad bytes show as U+FFFD.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"
#include "text/utf8.h"

// Answers are declared UTF-8; the files and devices they show may hold any
// bytes. Each ill-formed part reaches the answer as U+FFFD.
TEST(AnswerUtf8, IllFormedTextIsRepairedInEveryAnswer) {
  T_FAKE_NAS nas;
  // The test expects "\xC0\xAF" to show as two U+FFFD, one per byte, and each other bad byte here
  // to show as one.
  Install_Conf(nas,
               "server_name = Den \xFF\n"
               "renderer_force_default = x\xC0\xAF\n"
               "network_interface = eth\xE6\n"
               "auto_select_interface = false\n"
               "folders = /volume1/K\xF6ln,\n",
               "K\xF6ln\n");
  nas.Write(DBINFO_PATH, "1700000000\n12\x80\n1\n2\n");
  nas.Write(DEVICE_LIST_PATH, "10.0.0.\xFF\tTV\tDLNA\n");
  // The interface is registered under the same bytes that network_interface holds in the
  // configuration.
  Add_Net_Interface(nas, "eth\xE6", "0x1003");

  const std::string kFFFD = "\xEF\xBF\xBD";
  const struct {
    const char* m_pszQuery;
    std::string m_strShown;
  } cases[] = {
      {"act=get", "\"name\": \"Den " + kFFFD + "\""},
      {"act=get", "\"Music\": \"12" + kFFFD + "\""},
      {"act=getsharefolder", "{ \"name\": \"K" + kFFFD + "ln\", \"path\": \"\\/K" + kFFFD + "ln\" }"},
      {"act=getadvance", "\"renderer_force_default\": \"x" + kFFFD + kFFFD + "\""},
      {"act=getadvance", "\"now_interface\": \"eth" + kFFFD + "\""},
      {"act=getlist", "\"ip\": \"10.0.0." + kFFFD + "\""},
      {"act=checkscanning", "\"name\" : \"Den " + kFFFD + "\""},
      {"act=checkscanning", "\"Music\" : \"12" + kFFFD + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszQuery);
    const std::string body = nas.Get(c.m_pszQuery).m_strBody;
    EXPECT_TRUE(Is_Valid_Utf8(body)) << body;
    // Each fragment is searched for anywhere in the body, so the order of fields does not matter.
    // Note that checkscanning spaces its colons differently from get.
    EXPECT_NE(std::string::npos, body.find(c.m_strShown)) << body;
  }
}
