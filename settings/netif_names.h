// Network interface names: the display names the NAS shows ("LAN1",
// "Wifi1") against the system names the media server binds to ("eth0",
// "wlan0").
#ifndef SETTINGS_NETIF_NAMES_H_
#define SETTINGS_NETIF_NAMES_H_

#include <functional>
#include <string>

#include "platform/nas/netif.h"

// The settings page's name for the automatic choice of interface.
extern const char AUTO_INTERFACE[];     // "Auto"

// Sets `ethx` to the system name of the interface displayed as `lanx`
// ("Wifi1" is "wlan0"; otherwise the first interface record whose display
// name equals it). Leaves `ethx` untouched when nothing matches.
void ethX_From_LanX(const char* lanx, std::string& ethx);

// The mirror image: sets `lanx` to the display name of system name `ethx`
// ("wlan0" is "Wifi1"). Leaves `lanx` untouched when nothing matches.
void LanX_From_ethX(const char* ethx, std::string& lanx);

// Calls `visit` with the record of each interface index in order, until it
// returns true.
void Walk_Netif_Records(const std::function<bool(const _T_NAS_NETIF_STAT_&)>& visit);

// The record's fields as texts, bounded by their arrays.
std::string Netif_System_Name(const _T_NAS_NETIF_STAT_& stat);
std::string Netif_Display_Name(const _T_NAS_NETIF_STAT_& stat);

#endif  // SETTINGS_NETIF_NAMES_H_
