// How the work of a request grows with the size of the NAS's files,
// counted in instructions by callgrind, which gives the same count on every
// run whatever else the machine does. Linear work grows ten times (plus a
// fixed start) when the size does; the tests allow eleven, and quadratic
// work misses that by far.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/nas_path_values.h"
#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

bool Have_Valgrind() { return system("valgrind --version >/dev/null 2>&1") == 0; }

// The instructions of one request, run by the shipped program under
// callgrind; 0 when it did not succeed.
uint64_t Instructions(const T_FAKE_NAS& nas, T_CGI_REQUEST request) {
  const std::string log = nas.Path("/callgrind.log");
  request.m_pszProgram = kStaticCgi;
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

// Counts the request that `stage` prepares on a fresh NAS, at size n and
// at 10 n, and expects the count to grow at most eleven times.
void Expect_Linear(int n, const std::function<T_CGI_REQUEST(const T_FAKE_NAS&, int)>& stage,
                   const char* parent = "/tmp") {
  uint64_t counts[2];
  for (int k = 0; k < 2; ++k) {
    T_FAKE_NAS nas(parent);
    counts[k] = Instructions(nas, stage(nas, k == 0 ? n : 10 * n));
  }
  ASSERT_GT(counts[0], 0u);
  EXPECT_LE(counts[1], 11 * counts[0]) << "x" << static_cast<double>(counts[1]) / counts[0];
}

T_CGI_REQUEST Get(const std::string& query) {
  T_CGI_REQUEST request;
  request.m_strQuery = query;
  return request;
}

class Growth : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kStaticCgi) GTEST_SKIP() << "a cross build";
    if (!Have_Valgrind()) GTEST_SKIP() << "valgrind is not installed";
  }
};

}  // namespace

// n devices, one in ten of them blocked.
TEST_F(Growth, DeviceListWithItsBlockedAddresses) {
  Expect_Linear(2000, [](const T_FAKE_NAS& nas, int n) {
    std::string devices, blocked;
    for (int i = 0; i < n; ++i) {
      devices += Address(i) + "\tRenderer " + std::to_string(i) + "\tDLNA\n";
      if (i % 10 == 0) blocked += Address(i) + ",";
    }
    Install_Conf(nas, "ip_filter = " + blocked + "\n", "");
    nas.Write(DEVICE_LIST_PATH, devices);
    return Get("act=getlist");
  });
}

// n changes, half of them enabling blocked addresses, on n / 2 blocked.
TEST_F(Growth, BlacklistMerge) {
  Expect_Linear(200, [](const T_FAKE_NAS& nas, int n) {
    std::string blocked, changes;
    for (int i = 0; i < n; ++i) {
      if (i % 2 == 0) blocked += Address(i) + ",";
      changes += std::string(i ? "," : "") + "{\"ip\":\"" + Address(i + n / 2) +
                 "\",\"enable\":" + (i % 2 ? "false}" : "true}");
    }
    Install_Conf(nas, "ip_filter = " + blocked + "\nfolders = ", "");
    T_CGI_REQUEST request = Get("act=set");
    request.m_strMethod = "POST";
    request.m_strBody = "blacklist=" + Url_Encode("[" + changes + "]");
    return request;
  });
}

// A hand-edited SHARE.conf of n names beside a folders value of about
// 10 n bytes without a comma.
TEST_F(Growth, NamesBeyondTheLastPiece) {
  Expect_Linear(500, [](const T_FAKE_NAS& nas, int n) {
    std::string share;
    for (int i = 0; i < n; ++i) share += "Folder " + std::to_string(i) + "\n";
    Install_Conf(nas, "folders = /volume1/" + std::string(10 * n, 'x') + "\n", share);
    return Get("act=getsharefolder");
  });
}

// A folder of n entries, every one a folder: the walk reads each once and
// keeps the first thousand names in byte order in a heap.
TEST_F(Growth, BrowseAFolder) {
  Expect_Linear(
      2000,
      [](const T_FAKE_NAS& nas, int n) {
        nas.Write(NAS_CONF_PATH, "[Shares]\nMedia = /volume1/Media\n");
        nas.Make_Dir("/volume1/Media/Big");
        const std::string big = nas.Path("/volume1/Media/Big/Folder ");
        for (int i = 0; i < n; ++i) EXPECT_EQ(0, mkdir((big + std::to_string(i)).c_str(), 0755));
        return Get("act=browse&value=%2FMedia%2FBig");
      },
      Memory_Backed_Dir());
}

// n blocked addresses, listed once each, in stored order.
TEST_F(Growth, BlockedAddressesListed) {
  Expect_Linear(2000, [](const T_FAKE_NAS& nas, int n) {
    std::string blocked;
    for (int i = 0; i < n; ++i) blocked += Address(i) + ",";
    Install_Conf(nas, "ip_filter = " + blocked + "\n", "");
    return Get("act=getblacklist");
  });
}

// Two changes on n blocked addresses: the merge walks the value, it keeps
// no list of it.
TEST_F(Growth, TwoChangesOnALongBlacklist) {
  Expect_Linear(2000, [](const T_FAKE_NAS& nas, int n) {
    std::string blocked;
    for (int i = 0; i < n; ++i) blocked += Address(i) + ",";
    Install_Conf(nas, "ip_filter = " + blocked + "\nfolders = ", "");
    T_CGI_REQUEST request = Get("act=set");
    request.m_strMethod = "POST";
    request.m_strBody = "blacklist=" + Url_Encode("[{\"ip\":\"10.0.0.1\",\"enable\":true},"
                                                  "{\"ip\":\"172.16.0.1\",\"enable\":false}]");
    return request;
  });
}

// n shares whose disks are not attached, each looked up in /etc/nas.conf,
// which is read once and its [Shares] indexed.
TEST_F(Growth, ShareListOfNasConf) {
  Expect_Linear(300, [](const T_FAKE_NAS& nas, int n) {
    std::string shares = "[Shares]\nMedia = /volume1/Media\n";
    for (int i = 0; i < n; ++i) shares += "Share" + std::to_string(i) + " = /volume9/S\n";
    nas.Write(NAS_CONF_PATH, shares);
    nas.Make_Dir("/volume1/Media");
    return Get("act=browse");
  });
}

// KVX.conf with n keys the program does not know, in the order it writes
// them: each goes to the end of the settings map.
TEST_F(Growth, UnknownKeysOfKvxConf) {
  Expect_Linear(500, [](const T_FAKE_NAS& nas, int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) {
      const std::string number = std::to_string(1000000 + i);
      keys += "unknown_" + number + " = value " + number + "\n";
    }
    Install_Conf(nas, keys + "server_name = Den\n", "");
    return Get("act=get");
  });
}

// n wired interfaces, each with a display name in [Network]: the tree and
// nas.conf are each read once, and only the 255 names kept are sorted.
TEST_F(Growth, InterfacesAndTheirNames) {
  Expect_Linear(30, [](const T_FAKE_NAS& nas, int n) {
    std::string names = "[Network]\n";
    for (int i = 0; i < n; ++i) {
      const std::string name = "en" + std::to_string(1000 + i);
      nas.Write(NAS_NET_CLASS_DIR "/" + name + "/flags", "0x1003\n");
      names += name + " = Port " + std::to_string(i) + "\n";
    }
    nas.Write(NAS_CONF_PATH, names);
    Install_Conf(nas, "network_interface = en1000\n", "");
    return Get("act=getadvance");
  });
}
