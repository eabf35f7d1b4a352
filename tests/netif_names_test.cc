/*
 * Checks the two-way mapping between the names an interface is shown by and the system's interface
 * names. It covers the fixed Wifi1 and wlan0 pair, LAN numbers for eth interfaces, and names taken
 * from the [Network] section of the NAS configuration. Both helpers fill their output with
 * kUntouched first, so a call that finds no match shows up as that text left in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/nas_path_values.h"
#include "settings/netif_names.h"
#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

const char kUntouched[] = "(untouched)";

std::string To_System(const char* display) {
  std::string result = kUntouched;
  ethX_From_LanX(display, result);
  return result;
}

std::string To_Display(const char* system) {
  std::string result = kUntouched;
  LanX_From_ethX(system, result);
  return result;
}

}  // namespace

TEST(NetifNames, FixedWirelessPairNeedsNoInterface) {
  T_FAKE_NAS nas;
  EXPECT_EQ("wlan0", To_System("Wifi1"));
  EXPECT_EQ("Wifi1", To_Display("wlan0"));
  for (const char* name : {"wifi1", "Wifi1 ", "wlan0", "LAN1", ""})
    EXPECT_EQ(kUntouched, To_System(name)) << name;
  for (const char* name : {"WLAN0", "wlan0 ", "Wifi1", "eth0", ""})
    EXPECT_EQ(kUntouched, To_Display(name)) << name;
}

TEST(NetifNames, InterfaceRecords) {
  T_FAKE_NAS nas;
  Add_Net_Interface(nas, "eth0", "0x1003");
  Add_Net_Interface(nas, "eth1", "0x1002");
  Add_Net_Interface(nas, "bridge7", "0x1003");
  Add_Net_Interface(nas, "eth2", "0x1003");
  Add_Net_Interface(nas, "wlan1", "0x1003");
  // eth1 and eth2 share the name "Uplink": looking up Uplink gives eth1, yet eth2 is still shown
  // as Uplink, so the mapping is not one-to-one. "wlan1 = wlan0" makes wlan0 a display name for
  // wlan1.
  nas.Write(NAS_CONF_PATH, "[Network]\neth1 = Uplink\neth2 = Uplink\nwlan1 = wlan0\n");
  const char* const cases[][2] = {
      // display name, system name
      {"LAN1", "eth0"}, {"Uplink", "eth1"}, {"bridge7", "bridge7"}, {"wlan0", "wlan1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c[1], To_System(c[0])) << c[0];
    EXPECT_EQ(c[0], To_Display(c[1])) << c[1];
  }
  EXPECT_EQ("Uplink", To_Display("eth2"));
  // Matching is exact: lowercase "lan1" is not matched, and neither is LAN3, a LAN number no
  // interface has.
  EXPECT_EQ(kUntouched, To_System("lan1"));
  EXPECT_EQ(kUntouched, To_System("LAN3"));
  EXPECT_EQ(kUntouched, To_Display("eth9"));
  EXPECT_EQ(kUntouched, To_Display("ETH0"));
}
