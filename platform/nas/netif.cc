// The tree is read once per process and system root: a request walks the
// records several times, index by index.
#include "platform/nas/netif.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "text/require.h"

namespace {

const char kNetworkSection[] = "Network";
const char kLoopback[] = "lo";
const size_t kMaxInterfaces = 255;
const int kFlagUp = 0x1;

// The NAS path of the interface's directory, or of `file` in it.
std::string Interface_Path(const std::string& name, const char* file = "") {
  return std::string(NAS_NET_CLASS_DIR) + "/" + name + file;
}

bool Is_Wireless(const std::string& name) {
  return Is_Directory(Interface_Path(name, "/wireless").c_str());
}

// Bit 0x1 of the interface's "flags" file ("0x1003" as the kernel writes it).
bool Is_Up(const std::string& name) {
  const std::optional<std::string> text = Read_Whole_File(Interface_Path(name, "/flags").c_str());
  if (!text) return false;
  char* end = nullptr;
  unsigned long flags = strtoul(text->c_str(), &end, 0);
  return end != text->c_str() && (flags & kFlagUp) != 0;
}

// The wired interfaces that fit a record, in byte order of their names.
std::vector<std::string> Wired_Interfaces() {
  std::vector<std::string> names;
  DIR* dir = opendir(Nas_Path(NAS_NET_CLASS_DIR).c_str());
  if (!dir) return names;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == kLoopback) continue;
    if (name.size() >= sizeof(_T_NAS_NETIF_STAT_::m_szIfName)) continue;
    if (!Is_Directory(Interface_Path(name).c_str()) || Is_Wireless(name)) continue;
    names.push_back(name);
  }
  closedir(dir);
  // Only the first kMaxInterfaces are sorted: a tree of many more costs
  // a bounded step each.
  const size_t kept = std::min(names.size(), kMaxInterfaces);
  std::partial_sort(names.begin(), names.begin() + kept, names.end());
  names.resize(kept);
  return names;
}

// [Network] of /etc/nas.conf, else "LAN" and N + 1 for ethN, else the name.
std::string Display_Name(const std::string& name) {
  const std::optional<std::string> display =
      Get_Conf_File_Value(NAS_CONF_PATH, kNetworkSection, name.c_str());
  if (display && !display->empty()) return *display;
  const size_t prefix = 3;
  if (name.size() > prefix && name.compare(0, prefix, "eth") == 0 &&
      name.find_first_not_of("0123456789", prefix) == std::string::npos)
    return "LAN" + std::to_string(atoi(name.c_str() + prefix) + 1);
  return name;
}

// Copies `text` into a field of `size` bytes, cut at a character boundary.
void Copy_Field(char* field, size_t size, const std::string& text) {
  size_t length = text.size();
  if (length >= size) {
    length = size - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  memcpy(field, text.data(), length);
  field[length] = '\0';
}

// The records of the wired interfaces, in name order, as the tree under
// the current system root holds them when first asked.
const std::vector<_T_NAS_NETIF_STAT_>& Netif_Records() {
  static std::string s_strRoot;
  static std::vector<_T_NAS_NETIF_STAT_> s_vRecords;
  static bool s_bRead = false;
  const std::string root = Nas_Path(NAS_NET_CLASS_DIR);
  if (s_bRead && root == s_strRoot) return s_vRecords;
  s_vRecords.clear();
  for (const std::string& name : Wired_Interfaces()) {
    _T_NAS_NETIF_STAT_ stat;
    memset(&stat, 0, sizeof stat);
    stat.m_nFlags = Is_Up(name) ? 1 : 0;
    Copy_Field(stat.m_szIfName, sizeof stat.m_szIfName, name);
    Copy_Field(stat.m_szDispName, sizeof stat.m_szDispName, Display_Name(name));
    s_vRecords.push_back(stat);
  }
  s_strRoot = root;
  s_bRead = true;
  return s_vRecords;
}

}  // namespace

int Lookup_Nas_Info(_T_NAS_PROP_& prop) {
  memset(&prop, 0, sizeof prop);
  prop.m_cNetif = static_cast<uint8_t>(Netif_Records().size());
  return 0;
}

int Lookup_Nas_Netif_Info(int index, _T_NAS_NETIF_STAT_& stat) {
  const std::vector<_T_NAS_NETIF_STAT_>& records = Netif_Records();
  if (index < 0 || static_cast<size_t>(index) >= records.size()) {
    memset(&stat, 0, sizeof stat);
    return -1;
  }
  stat = records[index];
  return 0;
}

int Get_Wlan_Info(_T_WLAN_INFO_* info) {
  if (!Is_Directory(Interface_Path(NAS_WIFI_SYSTEM_NAME).c_str())) return -1;
  info->m_bWireless = Is_Wireless(NAS_WIFI_SYSTEM_NAME) ? 1 : 0;
  info->m_bUp = Is_Up(NAS_WIFI_SYSTEM_NAME) ? 1 : 0;
  return 0;
}

int Get_Avail_If_Name_List(int kind, _T_IFNAME_NODE_** head) {
  if (kind != 1 || !head) return -1;
  REQUIRE(*head == nullptr);
  _T_IFNAME_NODE_** tail = head;
  auto append = [&tail](const char* name, const char* display) {
    _T_IFNAME_NODE_* node = static_cast<_T_IFNAME_NODE_*>(calloc(1, sizeof(_T_IFNAME_NODE_)));
    if (!node) return;
    node->m_pszIfName = strdup(name);
    node->m_pszDispName = strdup(display);
    *tail = node;
    tail = &node->m_pNext;
  };

  for (const _T_NAS_NETIF_STAT_& stat : Netif_Records())
    if (stat.m_nFlags != 0) append(stat.m_szIfName, stat.m_szDispName);
  _T_WLAN_INFO_ wlan;
  memset(&wlan, 0, sizeof wlan);
  if (Get_Wlan_Info(&wlan) >= 0 && wlan.m_bWireless && wlan.m_bUp)
    append(NAS_WIFI_SYSTEM_NAME, NAS_WIFI_DISPLAY_NAME);
  return 0;
}
