/*
 * Builds the "getadvance" JSON answer. Get_Advance reads the settings map with Walk_Kvx_Conf, and
 * Print_Adv writes the answer field by field to one JSON stream. The language is turned from the
 * stored code into the page's code, and the interface in use comes from Now_Interface. Two
 * interface lists follow: one from the NAS interface records plus the wireless state, and one from
 * the list of available interfaces.
 */
#include "settings/get_advance.h"

#include <cstring>
#include <string>

#include "conf/kvx_keys.h"
#include "platform/nas_paths.h"
#include "platform/nas_system.h"
#include "response/json_writer.h"
#include "settings/lang_table.h"
#include "settings/netif_names.h"

namespace {

// Lists the display name of each record with nonzero flags. Returning false keeps the walk going
// through every record. The Wi-Fi display name is skipped among the records and is added at most
// once at the end, only when Get_Wlan_Info succeeds and reports a wireless interface that is up.
void Write_Selectable_Interfaces(T_JSON_STREAM& out) {
  Json_Begin(out, '[');
  Walk_Netif_Records([&out](const _T_NAS_NETIF_STAT_& stat) {
    const std::string shown = Netif_Display_Name(stat);
    if (stat.m_nFlags != 0 && shown != NAS_WIFI_DISPLAY_NAME) Json_String(out, shown);
    return false;
  });
  _T_WLAN_INFO_ wlan;
  memset(&wlan, 0, sizeof wlan);
  if (Get_Wlan_Info(&wlan) >= 0 && wlan.m_bWireless == 1 && wlan.m_bUp != 0)
    Json_String(out, NAS_WIFI_DISPLAY_NAME);
  Json_End(out, ']');
}

const char* Text_Or_Empty(const char* text) { return text ? text : ""; }

// Each node becomes { "Name", "display" }, and a null field is written as "". When no node comes
// back, head stays null and the array is empty.
void Write_Available_Interfaces(T_JSON_STREAM& out) {
  Json_Begin(out, '[');
  _T_IFNAME_NODE_* head = nullptr;
  Get_Avail_If_Name_List(1, &head);
  for (const _T_IFNAME_NODE_* node = head; node; node = node->m_pNext) {
    Json_Begin(out, '{');
    Json_Key(out, "Name");
    Json_String(out, Text_Or_Empty(node->m_pszIfName));
    Json_Key(out, "display");
    Json_String(out, Text_Or_Empty(node->m_pszDispName));
    Json_End(out, '}');
  }
  Json_End(out, ']');
}

}  // namespace

// An empty stored name or auto-select set to true gives "Auto". Otherwise LanX_From_ethX leaves
// `shown` untouched when no record matches, so a stored "eth9" with no record is shown as "eth9".
std::string Now_Interface(const T_SETTINGS& settings) {
  const std::string& system_name = Setting_Value(settings, KVX_KEY_NETWORK_INTERFACE);
  if (system_name.empty() || Setting_Value(settings, KVX_KEY_AUTO_SELECT_INTERFACE) == KVX_TRUE)
    return AUTO_INTERFACE;
  std::string shown = system_name;
  LanX_From_ethX(system_name.c_str(), shown);
  return shown;
}

void Print_Adv(const T_SETTINGS& settings) {
  std::string language = Setting_Value(settings, KVX_KEY_LANGUAGE);
  // A stored code that matches no row is shown unchanged.
  T_Lang_Table::TEV_From_KVX(language);

  T_JSON_STREAM out;
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, true);
  Json_Key(out, "language");
  Json_String(out, language);
  Json_Key(out, "renderer_force_default");
  Json_String(out, Setting_Value(settings, KVX_KEY_RENDERER_FORCE_DEFAULT));
  Json_Key(out, "now_interface");
  Json_String(out, Now_Interface(settings));
  Json_Key(out, "interface");
  Write_Selectable_Interfaces(out);
  Json_Key(out, "net");
  Write_Available_Interfaces(out);
  Json_End(out, '}');
}

T_STATUS Get_Advance(O_APP_CGI_AGENT&) {
  T_SETTINGS settings;
  const T_STATUS status = Walk_Kvx_Conf(settings);
  if (!status.Ok()) return status;
  Print_Adv(settings);
  // The answer has already been written to the stream.
  return T_STATUS::Answered();
}
