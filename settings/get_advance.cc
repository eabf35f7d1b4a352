#include "settings/get_advance.h"

#include <json-c/json.h>

#include <cstring>
#include <string>

#include "conf/kvx_keys.h"
#include "platform/nas_paths.h"
#include "platform/nas_system.h"
#include "response/response.h"
#include "settings/lang_table.h"
#include "settings/netif_names.h"

namespace {

// An interface that no longer exists shows under its stored system name.
std::string Now_Interface(const T_SETTINGS& settings) {
  const std::string& system_name = Setting_Value(settings, KVX_KEY_NETWORK_INTERFACE);
  if (system_name.empty() || Setting_Value(settings, KVX_KEY_AUTO_SELECT_INTERFACE) == KVX_TRUE)
    return AUTO_INTERFACE;
  std::string shown = system_name;
  LanX_From_ethX(system_name.c_str(), shown);
  return shown;
}

json_object* Selectable_Interfaces() {
  json_object* list = json_object_new_array();
  Walk_Netif_Records([list](const _T_NAS_NETIF_STAT_& stat) {
    const std::string shown = Netif_Display_Name(stat);
    if (stat.m_nFlags != 0 && shown != NAS_WIFI_DISPLAY_NAME)
      json_object_array_add(list, New_Json_String(shown));
    return false;
  });
  _T_WLAN_INFO_ wlan;
  memset(&wlan, 0, sizeof wlan);
  if (Get_Wlan_Info(&wlan) >= 0 && wlan.m_bWireless == 1 && wlan.m_bUp != 0)
    json_object_array_add(list, New_Json_String(NAS_WIFI_DISPLAY_NAME));
  return list;
}

const char* Text_Or_Empty(const char* text) { return text ? text : ""; }

json_object* Available_Interfaces() {
  json_object* list = json_object_new_array();
  _T_IFNAME_NODE_* head = nullptr;
  Get_Avail_If_Name_List(1, &head);
  for (const _T_IFNAME_NODE_* node = head; node; node = node->m_pNext) {
    json_object* entry = json_object_new_object();
    json_object_object_add(entry, "Name", New_Json_String(Text_Or_Empty(node->m_pszIfName)));
    json_object_object_add(entry, "display",
                           New_Json_String(Text_Or_Empty(node->m_pszDispName)));
    json_object_array_add(list, entry);
  }
  return list;
}

}  // namespace

void Print_Adv(const T_SETTINGS& settings) {
  std::string language = Setting_Value(settings, KVX_KEY_LANGUAGE);
  T_Lang_Table::TEV_From_KVX(language);

  json_object* response = json_object_new_object();
  json_object_object_add(response, "success", json_object_new_boolean(1));
  json_object_object_add(response, "language", New_Json_String(language));
  json_object_object_add(response, "renderer_force_default",
                         New_Json_String(Setting_Value(settings, KVX_KEY_RENDERER_FORCE_DEFAULT)));
  json_object_object_add(response, "now_interface", New_Json_String(Now_Interface(settings)));
  json_object_object_add(response, "interface", Selectable_Interfaces());
  json_object_object_add(response, "net", Available_Interfaces());
  Print_Json(response);
}

void Get_Advance(O_APP_CGI_AGENT&) {
  T_SETTINGS settings;
  Walk_Kvx_Conf(settings);
  Print_Adv(settings);
}
