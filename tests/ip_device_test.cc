/*
 * Checks the getlist and cleandevice requests by installing a KVX.conf through Install_Conf and a
 * tab-separated device file at IPFILTER_PATH, sending the request and comparing the exact body
 * text. Device and List build the expected JSON by hand, so the program's spacing, key order and
 * escapes must match byte for byte. The getlist cases show how device lines are split into
 * address, name and profile, and how the ip_filter value marks entries disabled. The cleandevice
 * tests expect the list emptied or the file created while KVX.conf stays as it was, and
 * IPFILTER_FILES_LINE when the file cannot be used or its lock is taken.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

std::string Device(const std::string& ip, const std::string& name, const std::string& profile,
                   bool enabled) {
  return "{ \"ip\": \"" + ip + "\", \"device\": \"" + name + "\", \"profile\": \"" + profile +
         "\", \"isenable\": " + (enabled ? "true" : "false") + " }";
}

std::string List(const std::string& devices) {
  // An empty list closes with a single blank and a full one with two, so List("") gives "{
  // \"success\": true, \"IPList\": [ ] }" and one device gives "[ {...} ]".
  return "{ \"success\": true, \"IPList\": [ " + devices + (devices.empty() ? "]" : " ]") + " }";
}

}  // namespace

TEST(GetList, DeviceFileFormsAndBlacklists) {
  struct Case {
    const char* m_pszWhat;
    std::string m_strKvxConf;
    std::string m_strDevices;
    std::string m_strBody;
  } cases[] = {
      {"empty file", "", "", List("")},
      {"empty profile is no record", "", "1.1.1.1\ttv\t\n2.2.2.2\tpc\tDLNA\n",
       List(Device("2.2.2.2", "pc", "DLNA", true))},
      {"missing final newline", "", "1.1.1.1\ttv\tDLNA\n2.2.2.2\tpc\tWMP",
       List(Device("1.1.1.1", "tv", "DLNA", true) + ", " + Device("2.2.2.2", "pc", "WMP", true))},
      {"cut after the second field", "", "1.1.1.1\ttv\tDLNA\n2.2.2.2\tpc",
       List(Device("1.1.1.1", "tv", "DLNA", true))},
      {"one tab runs into the next line", "", "1.1.1.1\ttv\n2.2.2.2\tpc\tWMP\n",
       List(Device("1.1.1.1", "tv\\n2.2.2.2", "pc\\tWMP", true))},
      {"carriage return stays in the profile", "", "1.1.1.1\ttv\tDLNA\r\n",
       List(Device("1.1.1.1", "tv", "DLNA\\r", true))},
      {"empty address and name", "", "\t\tDLNA\n", List(Device("", "", "DLNA", true))},
      {"no ip_filter", "server_name = x\n", "1.1.1.1\ttv\tDLNA\n",
       List(Device("1.1.1.1", "tv", "DLNA", true))},
      {"empty ip_filter", "ip_filter = \n", "1.1.1.1\ttv\tDLNA\n",
       List(Device("1.1.1.1", "tv", "DLNA", true))},
      {"comma-ended addresses are blocked", "ip_filter = 1.1.1.1,3.3.3.3,\n",
       "1.1.1.1\ttv\tDLNA\n2.2.2.2\tpc\tWMP\n3.3.3.3\tbox\tDLNA\n1.1.1.1\ttv\tDLNA\n",
       List(Device("1.1.1.1", "tv", "DLNA", false) + ", " + Device("2.2.2.2", "pc", "WMP", true) +
            ", " + Device("3.3.3.3", "box", "DLNA", false) + ", " +
            Device("1.1.1.1", "tv", "DLNA", false))},
      {"value without its final comma", "ip_filter = 1.1.1.1,3.3.3.3\n",
       "1.1.1.1\ttv\tDLNA\n3.3.3.3\tbox\tDLNA\n",
       List(Device("1.1.1.1", "tv", "DLNA", false) + ", " +
            Device("3.3.3.3", "box", "DLNA", true))},
      {"two commas in a row block the empty address", "ip_filter = 1.1.1.1,,\n",
       "\tnameless\tDLNA\n2.2.2.2\tpc\tWMP\n",
       List(Device("", "nameless", "DLNA", false) + ", " + Device("2.2.2.2", "pc", "WMP", true))},
      {"no trimming in the comparison", "ip_filter = 1.1.1.1 ,\n", "1.1.1.1\ttv\tDLNA\n",
       List(Device("1.1.1.1", "tv", "DLNA", true))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    // Each case gets its own FakeNas, so no file from one case reaches the next.
    FakeNas nas;
    Install_Conf(nas, c.m_strKvxConf, "");
    nas.Write(IPFILTER_PATH, c.m_strDevices);
    T_CGI_RESULT result = nas.Get("act=getlist");
    // Even the empty file and the cut records answer with exit status 0.
    EXPECT_EQ(0, result.m_nExitStatus);
    EXPECT_EQ(c.m_strBody, result.m_strBody);
  }
}

// With no device file written, getlist gives IPFILTER_FILES_LINE rather than an empty list, even
// though ip_filter names an address.
TEST(GetList, MissingDeviceFileAnswers5006) {
  FakeNas nas;
  Install_Conf(nas, "ip_filter = 1.1.1.1,\n", "");
  EXPECT_EQ(IPFILTER_FILES_LINE, nas.Get("act=getlist").m_strBody);
}

TEST(CleanDevice, EmptiesTheListAndCreatesAMissingFile) {
  FakeNas nas;
  Install_Conf(nas, "ip_filter = 1.1.1.1,\n", "");
  nas.Write(IPFILTER_PATH, "1.1.1.1\ttv\tDLNA\n2.2.2.2\tpc\tWMP\n");
  // cleandevice must empty only the device file; ip_filter in KVX.conf is compared unchanged
  // afterwards.
  const std::string kvx_before = nas.Read(KVX_CONF_PATH);

  EXPECT_EQ(SUCCESS_LINE, nas.Get("act=cleandevice").m_strBody);
  EXPECT_EQ(List(""), nas.Get("act=getlist").m_strBody);
  EXPECT_EQ(kvx_before, nas.Read(KVX_CONF_PATH));

  // On a NAS that has only /tmp and neither file, cleandevice still succeeds and leaves an
  // existing, empty device file.
  FakeNas fresh;
  fresh.Make_Dir("/tmp");
  EXPECT_EQ(SUCCESS_LINE, fresh.Get("act=cleandevice").m_strBody);
  EXPECT_TRUE(fresh.Exists(IPFILTER_PATH));
  EXPECT_EQ("", fresh.Read(IPFILTER_PATH));
}

TEST(CleanDevice, UnusableDeviceFileAnswers5006) {
  FakeNas nas;
  // A directory at the device file's path cannot be emptied, so the request fails.
  nas.Make_Dir(IPFILTER_PATH);
  EXPECT_EQ(IPFILTER_FILES_LINE, nas.Get("act=cleandevice").m_strBody);

  FakeNas locked;
  // With the lock entry already present, cleandevice must give up with IPFILTER_FILES_LINE and
  // leave the file's content untouched.
  locked.Make_Dir(NAS_LOCK_DIR "/tmp_IPFILETER.lock");
  locked.Write(IPFILTER_PATH, "1.1.1.1\ttv\tDLNA\n");
  EXPECT_EQ(IPFILTER_FILES_LINE, locked.Get("act=cleandevice").m_strBody);
  EXPECT_EQ("1.1.1.1\ttv\tDLNA\n", locked.Read(IPFILTER_PATH));
}
