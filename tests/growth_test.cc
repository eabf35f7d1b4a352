// How the work of a request grows with the size of the NAS's files,
// counted in instructions by callgrind, which gives the same count on every
// run whatever else the machine does. Linear work grows ten times (plus a
// fixed start) when the size does; the tests allow eleven, and quadratic
// work misses that by far.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

bool Have_Valgrind() { return system("valgrind --version >/dev/null 2>&1") == 0; }

// The instructions of one request, run by the shipped program under
// callgrind; 0 when it did not succeed.
uint64_t Instructions(const FakeNas& nas, T_CGI_REQUEST request) {
  const std::string log = nas.Path("/callgrind.log");
  request.m_pszProgram = TALLOWCAST_STATIC_CGI;
  request.m_vWrapper = {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                        "--log-file=" + log};
  const T_CGI_RESULT result = nas.Run_Cgi(request);
  EXPECT_EQ(0, result.m_nExitStatus);
  if (result.m_strBody.rfind("{ \"success\": true", 0) != 0) {
    ADD_FAILURE() << result.m_strBody.substr(0, 200);
    return 0;
  }
  const std::string text = nas.Read("/callgrind.log");
  const size_t at = text.find("Collected : ");
  return at == std::string::npos ? 0 : strtoull(text.c_str() + at + 12, nullptr, 10);
}

std::string Address(int i) {
  return "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
         std::to_string(i % 256);
}

// `small` and `large` are the instructions at two sizes ten times apart.
void Expect_Linear(uint64_t small, uint64_t large) {
  ASSERT_GT(small, 0u);
  EXPECT_LE(large, 11 * small) << "x" << static_cast<double>(large) / small;
}

class Growth : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have_Valgrind()) GTEST_SKIP() << "valgrind is not installed";
  }
};

}  // namespace

// n devices, one in ten of them blocked.
TEST_F(Growth, DeviceListWithItsBlockedAddresses) {
  uint64_t counts[2];
  for (int k = 0; k < 2; ++k) {
    const int n = k == 0 ? 2000 : 20000;
    FakeNas nas;
    std::string devices, blocked;
    for (int i = 0; i < n; ++i) {
      devices += Address(i) + "\tRenderer " + std::to_string(i) + "\tDLNA\n";
      if (i % 10 == 0) blocked += Address(i) + ",";
    }
    Install_Conf(nas, "ip_filter = " + blocked + "\n", "");
    nas.Write(IPFILTER_PATH, devices);
    T_CGI_REQUEST request;
    request.m_strQuery = "act=getlist";
    counts[k] = Instructions(nas, request);
  }
  Expect_Linear(counts[0], counts[1]);
}

// n changes, half of them enabling blocked addresses, on n / 2 blocked.
TEST_F(Growth, BlacklistMerge) {
  uint64_t counts[2];
  for (int k = 0; k < 2; ++k) {
    const int n = k == 0 ? 200 : 2000;
    FakeNas nas;
    std::string blocked, changes;
    for (int i = 0; i < n; ++i) {
      if (i % 2 == 0) blocked += Address(i) + ",";
      changes += std::string(i ? "," : "") + "{\"ip\":\"" + Address(i + n / 2) +
                 "\",\"enable\":" + (i % 2 ? "false}" : "true}");
    }
    Install_Conf(nas, "ip_filter = " + blocked + "\nfolders = ", "");
    T_CGI_REQUEST request;
    request.m_strQuery = "act=set";
    request.m_strMethod = "POST";
    request.m_strBody = "blacklist=" + Url_Encode("[" + changes + "]");
    counts[k] = Instructions(nas, request);
  }
  Expect_Linear(counts[0], counts[1]);
}

// A hand-edited SHARE.conf of n names beside a folders value of about
// 10 n bytes without a comma.
TEST_F(Growth, NamesBeyondTheLastPiece) {
  uint64_t counts[2];
  for (int k = 0; k < 2; ++k) {
    const int n = k == 0 ? 500 : 5000;
    FakeNas nas;
    std::string share;
    for (int i = 0; i < n; ++i) share += "Folder " + std::to_string(i) + "\n";
    Install_Conf(nas, "folders = /volume1/" + std::string(10 * n, 'x') + "\n", share);
    T_CGI_REQUEST request;
    request.m_strQuery = "act=getsharefolder";
    counts[k] = Instructions(nas, request);
  }
  Expect_Linear(counts[0], counts[1]);
}
