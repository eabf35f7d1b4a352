// The renderer devices the media server has met, the device list
// /tmp/IPFILETER (not to be confused with the blacklist, KVX.conf's
// `ip_filter`, in renderer/blacklist.h): reading it (Read_Ip_Conf),
// listing the devices with their allowed or blocked state ("getlist") and
// emptying the list ("cleandevice").
#ifndef RENDERER_DEVICE_LIST_H_
#define RENDERER_DEVICE_LIST_H_

#include <string>
#include <string_view>

#include "conf/kvx_conf.h"
#include "platform/nas/cgi_agent.h"
#include "response/status.h"

// One device met: [0] IP address, [1] device name, [2] profile. Views into
// the device list's bytes, valid while those are. The record's and its
// member's names are the ones the media server's documentation gives them,
// so they keep its marks (m_str) although the texts are views.
struct T_IPDeviceInfo {
  std::string_view m_strInfo[3];
};

// Reads the bytes of the device list /tmp/IPFILETER under its lock. It must
// be a regular file, not a link, of at most 64 MiB: anything else (a FIFO,
// a link planted in /tmp) fails with 5006 "Can't open IPFILETER files", as
// a failed lock or read does.
T_STATUS Read_Ip_Conf(std::string& content);

// The field of `content` starting at `pos` up to `terminator` (consumed)
// or the end.
inline std::string_view Take_Device_Field(std::string_view content, size_t& pos,
                                          char terminator) {
  size_t end = content.find(terminator, pos);
  if (end == std::string_view::npos) end = content.size();
  const std::string_view field = content.substr(pos, end - pos);
  pos = end < content.size() ? end + 1 : end;
  return field;
}

// Calls `visit` for each record of a device list whose profile is not
// empty, in order, duplicates included. A record is address TAB name TAB
// profile NEWLINE, fields taken by their terminators alone; the end of the
// bytes also ends the profile. Reads nothing but `content`. (A template:
// a list of a million devices calls `visit` a million times.)
template <typename VISIT>
void Parse_Ip_Devices(std::string_view content, VISIT visit) {
  size_t pos = 0;
  while (pos < content.size()) {
    T_IPDeviceInfo device;
    device.m_strInfo[0] = Take_Device_Field(content, pos, '\t');
    device.m_strInfo[1] = Take_Device_Field(content, pos, '\t');
    device.m_strInfo[2] = Take_Device_Field(content, pos, '\n');
    if (!device.m_strInfo[2].empty()) visit(device);
  }
}

// Writes the "getlist" object for the device list `content`, entry by entry
// as it is parsed: each device with `isenable` false when its address is
// among the comma-ended elements of `ip_filter`. Costs time linear in the
// list and the blacklist, and memory at most the blacklist's size besides.
void Print_IP_List(const T_SETTINGS& settings, std::string_view content);

// Handler of "getlist": the configuration first, then the device file.
T_STATUS Get_IP_List(O_APP_CGI_AGENT& agent);

// Handler of "cleandevice": empties /tmp/IPFILETER (creating it if missing)
// through the descriptor it opens, under the same conditions as the read.
T_STATUS Clean_Device(O_APP_CGI_AGENT& agent);

#endif  // RENDERER_DEVICE_LIST_H_
