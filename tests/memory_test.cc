// An answer's memory stays under twice the bytes of the files it reads plus
// 16 MiB, whatever it is asked for: the shipped program runs with its
// address space capped there (prlimit), so any allocation past the rule
// fails the request instead of passing unseen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

const uint64_t kMiB = uint64_t(1) << 20;

// Runs `query` by the shipped program with its address space capped at
// twice `file_bytes` plus 16 MiB, and returns its answer.
T_CGI_RESULT Run_Capped(const T_FAKE_NAS& nas, const std::string& query, uint64_t file_bytes) {
  T_CGI_REQUEST request;
  request.m_pszProgram = kStaticCgi;
  request.m_strQuery = query;
  request.m_vWrapper = {"prlimit", "--as=" + std::to_string(2 * file_bytes + 16 * kMiB)};
  return nas.Run_Cgi(request);
}

uint64_t Size_Of(const T_FAKE_NAS& nas, const char* nas_path) { return nas.Read(nas_path).size(); }

// A page as long as the list: a million folders are written as they are
// walked, not gathered first.
TEST(PeakMemory, FolderListingOfAMillionFolders) {
  if (!kStaticCgi) GTEST_SKIP() << "the shipped program runs natively only";
  const int kFolders = 1000000;
  std::string folders = "folders = ", names;
  folders.reserve(20 * kFolders);
  names.reserve(9 * kFolders);
  for (int i = 0; i < kFolders; ++i) {
    const std::string name = "f" + std::to_string(10000000 + i);
    folders += "/volume1/" + name + ",";
    names += name + "\n";
  }
  T_FAKE_NAS nas;
  Install_Conf(nas, "server_name = Den\n" + folders + "\n", names);
  const uint64_t files = Size_Of(nas, KVX_CONF_PATH) + Size_Of(nas, SHARE_CONF_PATH) +
                         Size_Of(nas, DBINFO_PATH);
  const T_CGI_RESULT result =
      Run_Capped(nas, "act=getsharefolder&page=1&limit=2147483647", files);
  EXPECT_EQ(0, result.m_nExitStatus);
  const std::string head = "{ \"success\": true, \"total\": 1000000, \"folder\": [ "
                           "{ \"name\": \"f10000000\", \"path\": \"\\/f10000000\" }, ";
  EXPECT_EQ(head, result.m_strBody.substr(0, head.size()));
  const std::string tail = "{ \"name\": \"f10999999\", \"path\": \"\\/f10999999\" } ] }";
  ASSERT_GE(result.m_strBody.size(), tail.size());
  EXPECT_EQ(tail, result.m_strBody.substr(result.m_strBody.size() - tail.size()));
}

// A device name as long as the device list may be, full of characters
// that need escapes: it is escaped piece by piece.
TEST(PeakMemory, DeviceNameOfNearly64MiB) {
  if (!kStaticCgi) GTEST_SKIP() << "the shipped program runs natively only";
  std::string name(64 * kMiB - 32, 'a');
  for (size_t i = 0; i < name.size(); i += 7) name[i] = '"';
  T_FAKE_NAS nas;
  Install_Conf(nas, "server_name = Den\nfolders = ", "");
  nas.Write(DEVICE_LIST_PATH, "192.168.1.9\t" + name + "\tDLNA\n");
  const uint64_t files = Size_Of(nas, KVX_CONF_PATH) + Size_Of(nas, SHARE_CONF_PATH) +
                         Size_Of(nas, DBINFO_PATH) + Size_Of(nas, DEVICE_LIST_PATH);
  const T_CGI_RESULT result = Run_Capped(nas, "act=getlist", files);
  EXPECT_EQ(0, result.m_nExitStatus);
  std::string escaped;
  escaped.reserve(name.size() + name.size() / 7 + 1);
  for (char c : name) {
    if (c == '"') escaped += '\\';
    escaped += c;
  }
  const std::string expected = "{ \"success\": true, \"IPList\": [ { \"ip\": \"192.168.1.9\", \"device\": \"" +
                               escaped + "\", \"profile\": \"DLNA\", \"isenable\": true } ] }";
  EXPECT_TRUE(expected == result.m_strBody) << result.m_strBody.substr(0, 200);
}

}  // namespace
