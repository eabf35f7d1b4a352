/*
 * Tests how the NAS's network interfaces are read from a fake sysfs tree: the count, each record's
 * flag, interface name and display name, and the list of interfaces on offer. Records() and
 * Avail_List() turn the library's structures and linked list into plain vectors that one EXPECT_EQ
 * can compare. Each T_FAKE_NAS builds a fresh tree, so each test starts from its own interfaces
 * and configuration.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/nas/netif.h"
#include "platform/nas_path_values.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

namespace {

// Path prefix used to make bare interface directories, which have no flags file.
const char kNet[] = NAS_NET_CLASS_DIR "/";

struct T_RECORD {
  int flag;
  std::string name;
  std::string display;
  bool operator==(const T_RECORD& o) const {
    return flag == o.flag && name == o.name && display == o.display;
  }
};

// Lets gtest print a record when a vector comparison fails.
std::ostream& operator<<(std::ostream& os, const T_RECORD& r) {
  return os << "{" << r.flag << ", " << r.name << ", " << r.display << "}";
}

std::vector<T_RECORD> Records() {
  _T_NAS_PROP_ prop;
  // Filling with 0xAB makes any field the lookup leaves unset show up as wrong, rather than
  // passing by luck on zeroed memory.
  memset(&prop, 0xAB, sizeof prop);
  Lookup_Nas_Info(prop);
  std::vector<T_RECORD> records;
  for (int i = 0; i < prop.m_cNetif; ++i) {
    _T_NAS_NETIF_STAT_ stat;
    memset(&stat, 0xAB, sizeof stat);
    EXPECT_EQ(0, Lookup_Nas_Netif_Info(i, stat));
    records.push_back({stat.m_nFlags, stat.m_szIfName, stat.m_szDispName});
  }
  return records;
}

std::vector<std::pair<std::string, std::string>> Avail_List() {
  _T_IFNAME_NODE_* head = nullptr;
  Get_Avail_If_Name_List(1, &head);
  std::vector<std::pair<std::string, std::string>> list;
  for (_T_IFNAME_NODE_* node = head; node; node = node->m_pNext)
    list.emplace_back(node->m_pszIfName, node->m_pszDispName);
  return list;
}

// A request walks the records index by index, several times: the tree is
// read at the first call and not again, so even a tree gone since still
// gives the records.
TEST(NetworkInterfaces, TreeIsReadOnce) {
  T_FAKE_NAS nas;
  Add_Net_Interface(nas, "eth0", "0x1003");
  Add_Net_Interface(nas, "eth1", "0x1002");
  _T_NAS_PROP_ prop;
  Lookup_Nas_Info(prop);
  ASSERT_EQ(2, prop.m_cNetif);
  // The tree is removed after the first lookup, so the records below can only come from what that
  // first call read.
  ASSERT_EQ(0, system(("rm -rf '" + nas.Path(NAS_NET_CLASS_DIR) + "'").c_str()));
  EXPECT_EQ((std::vector<T_RECORD>{{1, "eth0", "LAN1"}, {0, "eth1", "LAN2"}}), Records());
}

TEST(NetworkInterfaces, RecordsOfAFakeTree) {
  T_FAKE_NAS nas;
  Add_Net_Interface(nas, "lo", "0x9");
  Add_Net_Interface(nas, "eth1", "0x1002");
  Add_Net_Interface(nas, "eth0", "0x1003");
  Add_Net_Interface(nas, "bond0", "4099");
  Add_Net_Interface(nas, "eth12", "0x1003");
  Add_Net_Interface(nas, "Eth3", nullptr);
  Add_Net_Interface(nas, "wlan0", "0x1003", true);
  Add_Net_Interface(nas, "wlan1", "0x1003", true);
  Add_Net_Interface(nas, "enp3s0f1", "0x1003");
  nas.Write("/sys/class/net/bonding_masters", "bond0\n");
  nas.Write(NAS_CONF_PATH,
            "[Shares]\neth1 = Wrong\n"
            "[Network]\neth1 = Backbone\neth12 = A display name far too long\n");

  // Records come in byte order of their names, so "Eth3" precedes "bond0". Flag 1 goes to "0x1003"
  // and "4099" (the same value in decimal), flag 0 to "0x1002" and a missing flags file. lo, the
  // wireless ones and enp3s0f1 get no record. Of "A display name far too long", only the first 19
  // bytes are kept.
  std::vector<T_RECORD> expected = {
      {0, "Eth3", "Eth3"},
      {1, "bond0", "bond0"},
      {1, "eth0", "LAN1"},
      {0, "eth1", "Backbone"},
      {1, "eth12", "A display name far "},
  };
  EXPECT_EQ(expected, Records());

  _T_NAS_NETIF_STAT_ stat;
  memset(&stat, 0xAB, sizeof stat);
  // Index 5 is one past the last record; the failing lookup also clears the name.
  EXPECT_NE(0, Lookup_Nas_Netif_Info(5, stat));
  EXPECT_EQ(0, stat.m_szIfName[0]);
  EXPECT_NE(0, Lookup_Nas_Netif_Info(-1, stat));

  // Only the records with flag 1 are offered, plus wlan0 under the name Wifi1; wlan1 and eth1 are
  // not.
  std::vector<std::pair<std::string, std::string>> avail = {
      {"bond0", "bond0"}, {"eth0", "LAN1"}, {"eth12", "A display name far "}, {"wlan0", "Wifi1"}};
  EXPECT_EQ(avail, Avail_List());
}

TEST(NetworkInterfaces, DefaultDisplayNames) {
  T_FAKE_NAS nas;
  for (const char* name : {"eth0", "eth9", "eth10", "eth", "ethA", "eth1a", "lan0"})
    Add_Net_Interface(nas, name, "0x1");
  // An "eth" name followed only by digits shows as LAN plus the number plus one: eth9 becomes
  // LAN10 and eth10 becomes LAN11. Any other name shows as itself.
  std::vector<T_RECORD> expected = {
      {1, "eth", "eth"},     {1, "eth0", "LAN1"},   {1, "eth10", "LAN11"}, {1, "eth1a", "eth1a"},
      {1, "eth9", "LAN10"},  {1, "ethA", "ethA"},   {1, "lan0", "lan0"},
  };
  EXPECT_EQ(expected, Records());
}

TEST(NetworkInterfaces, DisplayNameIsCutAtACharacterBoundary) {
  T_FAKE_NAS nas;
  Add_Net_Interface(nas, "eth0", "0x1");
  // 18 ASCII bytes, then a two-byte character that would end at byte 20.
  nas.Write(NAS_CONF_PATH, "[Network]\neth0 = 123456789012345678\xC3\xA9\n");
  // Keeping byte 19 would split the two-byte character, so the cut falls back to byte 18.
  EXPECT_EQ("123456789012345678", Records().at(0).display);
}

TEST(NetworkInterfaces, AtMost255InNameOrder) {
  T_FAKE_NAS nas;
  for (int i = 0; i < 300; ++i) {
    char name[8];
    snprintf(name, sizeof name, "e%03d", i);
    nas.Make_Dir(std::string(kNet) + name);
  }
  std::vector<T_RECORD> records = Records();
  // Of 300 directories, only the 255 lowest names, e000 to e254, are kept.
  ASSERT_EQ(255u, records.size());
  EXPECT_EQ("e000", records.front().name);
  EXPECT_EQ("e254", records.back().name);
  EXPECT_TRUE(Avail_List().empty());
}

TEST(NetworkInterfaces, NoTree) {
  T_FAKE_NAS nas;
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(Avail_List().empty());
  _T_WLAN_INFO_ info;
  memset(&info, 0, sizeof info);
  EXPECT_EQ(-1, Get_Wlan_Info(&info));
}

TEST(WirelessInfo, States) {
  struct Case {
    bool wireless;
    const char* flags;
    int wireless_byte;
    int up_byte;
    bool offered;
  } cases[] = {
      {true, "0x1003", 1, 1, true},
      {true, "0x1002", 1, 0, false},
      {true, nullptr, 1, 0, false},
      {false, "0x1003", 0, 1, false},
  };
  for (const Case& c : cases) {
    T_FAKE_NAS nas;
    Add_Net_Interface(nas, "wlan0", c.flags, c.wireless);
    // The buffer is zeroed so that bytes the call never sets read as 0.
    unsigned char raw[sizeof(_T_WLAN_INFO_)] = {};
    _T_WLAN_INFO_* info = reinterpret_cast<_T_WLAN_INFO_*>(raw);
    EXPECT_EQ(0, Get_Wlan_Info(info));
    EXPECT_EQ(c.wireless_byte, raw[128]);
    EXPECT_EQ(c.up_byte, raw[129]);
    bool offered = false;
    for (const auto& entry : Avail_List())
      if (entry.second == "Wifi1") offered = entry.first == "wlan0";
    EXPECT_EQ(c.offered, offered) << c.flags;
  }
}

}  // namespace
