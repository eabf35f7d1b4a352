/*
 * Checks the JSON answer of the getadvance operation: language, forced renderer, the interface in
 * use, and the interfaces offered. Each case builds a fresh fake NAS with entries under
 * /sys/class/net and an optional [Network] section naming them in the NAS configuration, then
 * installs the app configuration. The whole body is compared with a string built by Advance and
 * Net, so key order and spacing must match exactly.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/nas_path_values.h"
#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

std::string Advance(const std::string& language, const std::string& renderer,
                    const std::string& now, const std::string& interfaces,
                    const std::string& net) {
  // An empty list is written "[ ]". A nonempty one is written with a space inside each bracket, "[
  // a, b ]".
  auto array = [](const std::string& items) { return items.empty() ? "[ ]" : "[ " + items + " ]"; };
  return "{ \"success\": true, \"language\": \"" + language + "\", \"renderer_force_default\": \"" +
         renderer + "\", \"now_interface\": \"" + now + "\", \"interface\": " + array(interfaces) +
         ", \"net\": " + array(net) + " }";
}

std::string Net(const std::string& name, const std::string& display) {
  return "{ \"Name\": \"" + name + "\", \"display\": \"" + display + "\" }";
}

}  // namespace

// Only the lowercase "true" of auto_select_interface selects Auto. "True", or no such line, shows
// the named interface's display name. A name the NAS does not list, such as eth7, is shown as it
// is. Languages are mapped: zht and cz become zh-TW and cs, an unknown code passes through, and no
// language gives an empty string.
TEST(GetAdvance, SettingsAndInterfaceInUse) {
  struct Case {
    const char* m_pszKvxConf;
    const char* m_pszLanguage;
    const char* m_pszRenderer;
    const char* m_pszNow;
  } cases[] = {
      {"", "", "", "Auto"},
      {"network_interface = \nauto_select_interface = false\n", "", "", "Auto"},
      {"network_interface = eth0\nauto_select_interface = true\n", "", "", "Auto"},
      {"network_interface = eth0\nauto_select_interface = True\n", "", "", "LAN1"},
      {"network_interface = eth0\n", "", "", "LAN1"},
      {"network_interface = eth1\nauto_select_interface = false\n", "", "", "Backbone"},
      {"network_interface = wlan0\nauto_select_interface = false\n", "", "", "Wifi1"},
      {"network_interface = eth7\nauto_select_interface = false\n", "", "", "eth7"},
      {"language = zht\nrenderer_force_default = Generic TV\n", "zh-TW", "Generic TV", "Auto"},
      {"language = cz\n", "cs", "", "Auto"},
      {"language = cs\n", "cs", "", "Auto"},
      {"language = xx\n", "xx", "", "Auto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_pszKvxConf);
    T_FAKE_NAS nas;
    // The two flags values differ only in bit 0, which the other test's cases call up and down.
    // Only eth0 is offered, yet eth1's name from [Network] is still used for now_interface.
    Add_Net_Interface(nas, "eth0", "0x1003");
    Add_Net_Interface(nas, "eth1", "0x1002");
    nas.Write(NAS_CONF_PATH, "[Network]\neth1 = Backbone\n");
    // "folders = " comes last, so the configuration ends with an empty folder list. The share list
    // is empty too.
    Install_Conf(nas, std::string(c.m_pszKvxConf) + "folders = ", "");
    T_CGI_RESULT result = nas.Get("act=getadvance");
    EXPECT_EQ(0, result.m_nExitStatus);
    EXPECT_EQ(Advance(c.m_pszLanguage, c.m_pszRenderer, c.m_pszNow, "\"LAN1\"",
                      Net("eth0", "LAN1")),
              result.m_strBody);
  }
}

// An interface named Wifi1 that has no `wireless` directory stays in `net` but is left out of
// `interface`. A real wireless one that is up is shown as Wifi1 in both lists. A wireless one that
// is down appears in neither. An up wlan0 without `wireless` keeps its own name.
TEST(GetAdvance, InterfacesToChooseFrom) {
  struct Case {
    const char* m_pszWhat;
    void (*m_pfnTree)(const T_FAKE_NAS&);
    const char* m_pszInterfaces;
    std::string m_strNet;
  } cases[] = {
      {"no interfaces", [](const T_FAKE_NAS&) {}, "", ""},
      {"flag and a wired Wifi1",
       [](const T_FAKE_NAS& nas) {
         Add_Net_Interface(nas, "eth0", "0x1003");
         Add_Net_Interface(nas, "eth1", "0x1002");
         Add_Net_Interface(nas, "eth2", "0x1003");
         Add_Net_Interface(nas, "eth3", "0x1003");
         nas.Write(NAS_CONF_PATH, "[Network]\neth2 = Wifi1\neth3 = LAN1\n");
       },
       "\"LAN1\", \"LAN1\"", Net("eth0", "LAN1") + ", " + Net("eth2", "Wifi1") + ", " +
                                 Net("eth3", "LAN1")},
      {"wireless and up",
       [](const T_FAKE_NAS& nas) {
         Add_Net_Interface(nas, "eth0", "0x1003");
         Add_Net_Interface(nas, "wlan0", "0x1003", true);
       },
       "\"LAN1\", \"Wifi1\"", Net("eth0", "LAN1") + ", " + Net("wlan0", "Wifi1")},
      {"wireless but down",
       [](const T_FAKE_NAS& nas) { Add_Net_Interface(nas, "wlan0", "0x1002", true); }, "", ""},
      {"up but not wireless",
       [](const T_FAKE_NAS& nas) { Add_Net_Interface(nas, "wlan0", "0x1003"); }, "\"wlan0\"",
       Net("wlan0", "wlan0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    T_FAKE_NAS nas;
    c.m_pfnTree(nas);
    // The language code en is answered as en-US.
    Install_Conf(nas, "language = en\nfolders = ", "");
    EXPECT_EQ(Advance("en-US", "", "Auto", c.m_pszInterfaces, c.m_strNet),
              nas.Get("act=getadvance").m_strBody);
  }
}
