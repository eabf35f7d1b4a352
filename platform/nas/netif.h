// The NAS's network interfaces, as its system library offers them: the
// records it fills and the calls that fill them, from /sys/class/net and
// [Network] of /etc/nas.conf. A stand-in for that library, so the shapes
// are its own: the handlers built against the real library, with
// platform/nas/ left out, work as they do here. Hence, for code of ours:
// - Records keep their reserved bytes: the handlers read fields at the
//   library's byte offsets (checked below), and the library fills records
//   of that size.
// - `kind` of Get_Avail_If_Name_List selects what the library's other
//   callers use; ours pass 1.
// - The interface list of Get_Avail_If_Name_List is never released: the
//   library's rule for its memory.
// - The record names (_T_NAS_PROP_ and its kind) are the library's own; a
//   leading underscore and capital letter is reserved in C++, but these are
//   the names its headers declare. Our own names never take that form.
#ifndef PLATFORM_NAS_NETIF_H_
#define PLATFORM_NAS_NETIF_H_

#include <cstddef>
#include <cstdint>

// The NAS's wireless interface: its system name and the one name it is
// shown by.
#define NAS_WIFI_SYSTEM_NAME "wlan0"
#define NAS_WIFI_DISPLAY_NAME "Wifi1"

// Records. Handlers read them at fixed byte offsets, checked below.

struct _T_NAS_PROP_ {
  uint8_t m_reserved0[7];
  uint8_t m_cNetif;  // number of wired interfaces
  uint8_t m_reserved1[280];
};

struct _T_NAS_NETIF_STAT_ {
  uint8_t m_reserved0[16];
  int32_t m_nFlags;  // non-zero: the interface is up
  uint8_t m_reserved1[16];
  char m_szIfName[8];    // system name, NUL-terminated
  char m_szDispName[20]; // display name, NUL-terminated
};

struct _T_WLAN_INFO_ {
  uint8_t m_reserved0[128];
  uint8_t m_bWireless;  // 1: wlan0 is a wireless device
  uint8_t m_bUp;        // non-zero: wlan0 is up
  uint8_t m_reserved1[567];
};

struct _T_IFNAME_NODE_ {
  _T_IFNAME_NODE_* m_pNext;
  void* m_reserved0;
  char* m_pszIfName;
  char* m_pszDispName;
};

static_assert(offsetof(_T_NAS_PROP_, m_cNetif) == 7, "interface count at 7");
static_assert(sizeof(_T_NAS_PROP_) <= 288, "_T_NAS_PROP_ size");
static_assert(offsetof(_T_NAS_NETIF_STAT_, m_nFlags) == 16, "flag at 16");
static_assert(offsetof(_T_NAS_NETIF_STAT_, m_szIfName) == 36, "name at 36");
static_assert(offsetof(_T_NAS_NETIF_STAT_, m_szDispName) == 44, "display at 44");
static_assert(sizeof(_T_NAS_NETIF_STAT_) <= 64, "_T_NAS_NETIF_STAT_ size");
static_assert(offsetof(_T_WLAN_INFO_, m_bWireless) == 128, "wireless at 128");
static_assert(offsetof(_T_WLAN_INFO_, m_bUp) == 129, "up at 129");
static_assert(sizeof(_T_WLAN_INFO_) == 697, "_T_WLAN_INFO_ size");
// The node holds pointers, so its offsets scale with the pointer size:
// 0, 16 and 24 with 8-byte pointers, 0, 8 and 12 with 4-byte ones.
static_assert(offsetof(_T_IFNAME_NODE_, m_pNext) == 0, "next at 0");
static_assert(offsetof(_T_IFNAME_NODE_, m_pszIfName) == 2 * sizeof(void*), "name third");
static_assert(offsetof(_T_IFNAME_NODE_, m_pszDispName) == 3 * sizeof(void*), "display fourth");

// Fills the interface count. Returns 0.
int Lookup_Nas_Info(_T_NAS_PROP_& prop);

// Fills the record of interface `index` (0 to count - 1, in name order).
// Returns 0, or non-zero (record zeroed) for an index out of range.
int Lookup_Nas_Netif_Info(int index, _T_NAS_NETIF_STAT_& stat);

// -1 when there is no wlan0; otherwise 0 with byte 128 set to 1 when wlan0 is
// wireless and byte 129 set to 1 when it is up.
// REQUIRES: *info zeroed.
int Get_Wlan_Info(_T_WLAN_INFO_* info);

// Builds a list of the interfaces that are up, in record order, then wlan0
// as "Wifi1" when it is wireless and up. The list is never released.
// REQUIRES: kind == 1, *head == nullptr.
int Get_Avail_If_Name_List(int kind, _T_IFNAME_NODE_** head);

#endif  // PLATFORM_NAS_NETIF_H_
