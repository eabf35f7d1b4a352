// An answer's memory stays under twice the bytes of the files it reads plus
// 16 MiB, whatever it is asked for: the shipped program runs with its
// address space capped there (prlimit), so any allocation past the rule
// fails the request instead of passing unseen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

const uint64_t kMiB = uint64_t(1) << 20;

// Runs `query` by the shipped program with its address space capped at
// twice `file_bytes` plus 16 MiB, and returns its answer; a POST of `body`
// when one is given.
T_CGI_RESULT Run_Capped(const T_FAKE_NAS& nas, const std::string& query, uint64_t file_bytes,
                        const std::string& body = "") {
  T_CGI_REQUEST request;
  request.m_pszProgram = kStaticCgi;
  request.m_strQuery = query;
  if (!body.empty()) {
    request.m_strMethod = "POST";
    request.m_strBody = body;
  }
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

// A blacklist of 4 million addresses (a 55 MB KVX.conf) is listed, shown
// against the devices and changed element by element: each answer whole.
TEST(PeakMemory, BlacklistOfFourMillionAddresses) {
  if (!kStaticCgi) GTEST_SKIP() << "the shipped program runs natively only";
  // 65,536 addresses 10.0NN.b.c, made once, then copied with NN counted
  // up: a fixture of 52 MB in a blink.
  const int kBlocks = 61, kAddresses = kBlocks * 65536;
  std::string block;
  for (int i = 0; i < 65536; ++i)
    block += "10.000." + std::to_string(i >> 8) + "." + std::to_string(i & 255) + ",";
  std::vector<size_t> marks;
  for (size_t at = 0; (at = block.find("10.000.", at)) != std::string::npos; at += 7)
    marks.push_back(at + 4);
  std::string value = "ip_filter = ";
  value.reserve(value.size() + kBlocks * block.size() + 64);
  for (int n = 0; n < kBlocks; ++n) {
    for (size_t mark : marks) {
      block[mark] = static_cast<char>('0' + n / 10);
      block[mark + 1] = static_cast<char>('0' + n % 10);
    }
    value += block;
  }
  T_FAKE_NAS nas;
  Install_Conf(nas, value.append("\nserver_name = Den\nfolders = "), "");
  nas.Write(DEVICE_LIST_PATH, "10.000.0.7\tTV\tDLNA\n192.168.1.9\tRadio\tDLNA\n");
  const uint64_t files = Size_Of(nas, KVX_CONF_PATH) + Size_Of(nas, SHARE_CONF_PATH) +
                         Size_Of(nas, DBINFO_PATH) + Size_Of(nas, DEVICE_LIST_PATH);
  ASSERT_GT(files, 49 * kMiB);

  EXPECT_EQ("{ \"success\": true, \"IPList\": [ { \"ip\": \"10.000.0.7\", \"device\": \"TV\", "
            "\"profile\": \"DLNA\", \"isenable\": false }, { \"ip\": \"192.168.1.9\", \"device\": "
            "\"Radio\", \"profile\": \"DLNA\", \"isenable\": true } ] }",
            Run_Capped(nas, "act=getlist", files).m_strBody);

  const T_CGI_RESULT blocked = Run_Capped(nas, "act=getblacklist", files);
  const std::string head = "{ \"success\": true, \"blocked\": [ \"10.000.0.0\", \"10.000.0.1\", ";
  const std::string tail = "\"10.060.255.254\", \"10.060.255.255\" ] }";
  EXPECT_EQ(head, blocked.m_strBody.substr(0, head.size()));
  ASSERT_GE(blocked.m_strBody.size(), tail.size());
  EXPECT_EQ(tail, blocked.m_strBody.substr(blocked.m_strBody.size() - tail.size()));
  // Every address once: quoted, ", " between two, " ] }" after the last.
  const size_t address_bytes = kBlocks * block.size() - kAddresses;
  const std::string before = "{ \"success\": true, \"blocked\": [ ";
  EXPECT_EQ(before.size() + address_bytes + 4 * size_t(kAddresses) - 2 + 4,
            blocked.m_strBody.size());

  const std::string body = "blacklist=" + Url_Encode("[{\"ip\":\"10.000.0.7\",\"enable\":true},"
                                                     "{\"ip\":\"172.16.0.1\",\"enable\":false}]");
  EXPECT_EQ(SUCCESS_LINE, Run_Capped(nas, "act=set", files, body).m_strBody);
  const std::string kvx = nas.Read(KVX_CONF_PATH);
  EXPECT_EQ(std::string::npos, kvx.find("10.000.0.6,10.000.0.7,"));
  EXPECT_NE(std::string::npos, kvx.find("10.000.0.6,10.000.0.8,"));
  EXPECT_NE(std::string::npos, kvx.find("10.060.255.255,172.16.0.1,\n"));
}

}  // namespace
