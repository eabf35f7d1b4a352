/*
 * Tests the getlist and cleandevice requests against a fake NAS; each case writes a configuration
 * and a device file, runs the request and compares the whole JSON body. The expected bodies treat
 * the device file as a run of address, name and profile fields split by tabs, and an address
 * listed in ip_filter comes back with isenable false. A device file that is missing, locked, not a
 * regular file or over the size limit yields DEVICE_LIST_FILES_LINE. A failing cleandevice leaves
 * the file's content as it was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "renderer/device_list.h"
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
  // An empty list closes as "[ ]" and a filled one as "[ ... ]", so List("") gives { "success":
  // true, "IPList": [ ] }.
  return "{ \"success\": true, \"IPList\": [ " + devices + (devices.empty() ? "]" : " ]") + " }";
}

}  // namespace

TEST(GetList, DeviceFileFormsAndBlacklists) {
  // The expected bodies show the parse is by three tab-separated fields, not by lines: with one
  // tab missing, the newline and the next address end up inside the name. The NUL case gives the
  // string length 24 so its embedded NULs stay in the file.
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
      {"ill-formed UTF-8 repaired, the address compared as it is",
       "ip_filter = 10.0.0.\xFF,\n", "10.0.0.\xFF\tK\xC3\xB6ln \xC3\tDLNA\xE0\x80\n",
       List(Device("10.0.0.\xEF\xBF\xBD", "K\xC3\xB6ln \xEF\xBF\xBD", "DLNA\xEF\xBF\xBD\xEF\xBF\xBD", false))},
      {"a NUL ends the text shown, not the address compared",
       "ip_filter = 1.1.1.1,\n", std::string("1.1.1.1\0x\ttv\0box\tDLNA/1\n", 24),
       List(Device("1.1.1.1", "tv", "DLNA\\/1", true))},
  };
  // A fresh NAS for each case, so no configuration or device file carries over from the case
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    T_FAKE_NAS nas;
    Install_Conf(nas, c.m_strKvxConf, "");
    nas.Write(DEVICE_LIST_PATH, c.m_strDevices);
    T_CGI_RESULT result = nas.Get("act=getlist");
    EXPECT_EQ(0, result.m_nExitStatus);
    EXPECT_EQ(c.m_strBody, result.m_strBody);
  }
}

TEST(GetList, MissingDeviceFileAnswers5006) {
  T_FAKE_NAS nas;
  Install_Conf(nas, "ip_filter = 1.1.1.1,\n", "");
  EXPECT_EQ(DEVICE_LIST_FILES_LINE, nas.Get("act=getlist").m_strBody);
}

TEST(CleanDevice, EmptiesTheListAndCreatesAMissingFile) {
  T_FAKE_NAS nas;
  Install_Conf(nas, "ip_filter = 1.1.1.1,\n", "");
  nas.Write(DEVICE_LIST_PATH, "1.1.1.1\ttv\tDLNA\n2.2.2.2\tpc\tWMP\n");
  // Snapshot of KVX.conf, to show that emptying the device list leaves the blocked addresses in
  // the configuration alone.
  const std::string kvx_before = nas.Read(KVX_CONF_PATH);

  EXPECT_EQ(SUCCESS_LINE, nas.Post("act=cleandevice", "").m_strBody);
  EXPECT_EQ(List(""), nas.Get("act=getlist").m_strBody);
  EXPECT_EQ(kvx_before, nas.Read(KVX_CONF_PATH));

  // A NAS with only /tmp and no device file, where cleandevice must create the file empty rather
  // than fail.
  T_FAKE_NAS fresh;
  fresh.Make_Dir("/tmp");
  EXPECT_EQ(SUCCESS_LINE, fresh.Post("act=cleandevice", "").m_strBody);
  EXPECT_TRUE(fresh.Exists(DEVICE_LIST_PATH));
  EXPECT_EQ("", fresh.Read(DEVICE_LIST_PATH));
}

TEST(CleanDevice, UnusableDeviceFileAnswers5006) {
  T_FAKE_NAS nas;
  // A directory where the device file belongs cannot be emptied, and the answer is the files
  // error.
  nas.Make_Dir(DEVICE_LIST_PATH);
  EXPECT_EQ(DEVICE_LIST_FILES_LINE, nas.Post("act=cleandevice", "").m_strBody);

  T_FAKE_NAS locked;
  // With its lock already present, cleandevice answers the files error and the device file keeps
  // its record.
  locked.Make_Dir(NAS_LOCK_DIR "/tmp_IPFILETER.lock");
  locked.Write(DEVICE_LIST_PATH, "1.1.1.1\ttv\tDLNA\n");
  EXPECT_EQ(DEVICE_LIST_FILES_LINE, locked.Post("act=cleandevice", "").m_strBody);
  EXPECT_EQ("1.1.1.1\ttv\tDLNA\n", locked.Read(DEVICE_LIST_PATH));
}

// /tmp is anyone's to write in: a link planted there must not make a
// request empty or read another file, and a FIFO must not hold it.
TEST(DeviceFile, OnlyARegularFileIsReadOrEmptied) {
  T_FAKE_NAS nas;
  Install_Conf(nas, "", "");
  nas.Write("/etc/victim", "keep me\n");
  nas.Make_Dir("/tmp");
  // A link to another file: both requests refuse it, and the target keeps its text.
  ASSERT_EQ(0, symlink(nas.Path("/etc/victim").c_str(), nas.Path(DEVICE_LIST_PATH).c_str()));
  EXPECT_EQ(DEVICE_LIST_FILES_LINE, nas.Post("act=cleandevice", "").m_strBody);
  EXPECT_EQ(DEVICE_LIST_FILES_LINE, nas.Get("act=getlist").m_strBody);
  EXPECT_EQ("keep me\n", nas.Read("/etc/victim"));

  unlink(nas.Path(DEVICE_LIST_PATH).c_str());
  // A dangling link, which an open that followed links and created files would turn into a new
  // file under /etc.
  ASSERT_EQ(0, symlink(nas.Path("/etc/made-by-link").c_str(), nas.Path(DEVICE_LIST_PATH).c_str()));
  EXPECT_EQ(DEVICE_LIST_FILES_LINE, nas.Post("act=cleandevice", "").m_strBody);
  EXPECT_FALSE(nas.Exists("/etc/made-by-link"));

  // In a child that the alarm ends should the open wait for a writer.
  unlink(nas.Path(DEVICE_LIST_PATH).c_str());
  ASSERT_EQ(0, mkfifo(nas.Path(DEVICE_LIST_PATH).c_str(), 0644));
  // Both handlers are run directly in a child, each with the FIFO in place, and each must answer
  // the files error.
  for (T_STATUS (*handler)(O_APP_CGI_AGENT&) : {Get_IP_List, Clean_Device}) {
    EXPECT_EQ(DEVICE_LIST_FILES_LINE, Run_Handler_In_Child([handler](O_APP_CGI_AGENT& agent) {
                alarm(60);
                return handler(agent);
              }));
  }
}

TEST(DeviceFile, OverTheSizeLimitIsNotRead) {
  T_FAKE_NAS nas;
  Install_Conf(nas, "", "");
  nas.Write(DEVICE_LIST_PATH, "1.1.1.1\ttv\tDLNA\n");
  // One byte over MAX_READ_FILE_SIZE is refused, while exactly the limit is read; the zero bytes
  // that truncate adds after the record add no device to the list.
  ASSERT_EQ(0, truncate(nas.Path(DEVICE_LIST_PATH).c_str(), MAX_READ_FILE_SIZE + 1));
  EXPECT_EQ(DEVICE_LIST_FILES_LINE, nas.Get("act=getlist").m_strBody);

  ASSERT_EQ(0, truncate(nas.Path(DEVICE_LIST_PATH).c_str(), MAX_READ_FILE_SIZE));
  EXPECT_EQ(List(Device("1.1.1.1", "tv", "DLNA", true)), nas.Get("act=getlist").m_strBody);
}
