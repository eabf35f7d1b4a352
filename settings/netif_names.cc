/*
 * Maps interface names both ways by walking the NAS records in index order. Wi-Fi is settled by
 * fixed constants before any lookup. Lookup stops the walk at the first record whose key field
 * equals the name, so an unmatched name leaves the result string untouched.
 */
#include "settings/netif_names.h"

#include <cstring>

const char AUTO_INTERFACE[] = "Auto";

namespace {

// Searches the interface records for `name` in the field `key` and stores
// the first match's `value` field.
void Lookup(const char* name, std::string (*key)(const _T_NAS_NETIF_STAT_&),
            std::string (*value)(const _T_NAS_NETIF_STAT_&), std::string& result) {
  Walk_Netif_Records([&](const _T_NAS_NETIF_STAT_& stat) {
    if (key(stat) != name) return false;
    result = value(stat);
    return true;
  });
}

}  // namespace

void Walk_Netif_Records(const std::function<bool(const _T_NAS_NETIF_STAT_&)>& visit) {
  _T_NAS_PROP_ prop;
  memset(&prop, 0, sizeof prop);
  Lookup_Nas_Info(prop);
  _T_NAS_NETIF_STAT_ stat;
  for (int i = 0; i < prop.m_cNetif; ++i) {
    // Zeroed for each index, so no field of an earlier record carries over into the next one.
    memset(&stat, 0, sizeof stat);
    Lookup_Nas_Netif_Info(i, stat);
    if (visit(stat)) return;
  }
}

std::string Netif_System_Name(const _T_NAS_NETIF_STAT_& stat) {
  // strnlen bounds the copy by the array, so a name that fills it without a terminator still reads
  // only the array's bytes.
  return std::string(stat.m_szIfName, strnlen(stat.m_szIfName, sizeof stat.m_szIfName));
}

std::string Netif_Display_Name(const _T_NAS_NETIF_STAT_& stat) {
  return std::string(stat.m_szDispName, strnlen(stat.m_szDispName, sizeof stat.m_szDispName));
}

void ethX_From_LanX(const char* lanx, std::string& ethx) {
  // The Wi-Fi name maps without a record lookup.
  if (strcmp(lanx, NAS_WIFI_DISPLAY_NAME) == 0) {
    ethx = NAS_WIFI_SYSTEM_NAME;
    return;
  }
  Lookup(lanx, Netif_Display_Name, Netif_System_Name, ethx);
}

void LanX_From_ethX(const char* ethx, std::string& lanx) {
  if (strcmp(ethx, NAS_WIFI_SYSTEM_NAME) == 0) {
    lanx = NAS_WIFI_DISPLAY_NAME;
    return;
  }
  Lookup(ethx, Netif_System_Name, Netif_Display_Name, lanx);
}
