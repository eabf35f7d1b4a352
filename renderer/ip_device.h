// The renderer devices the media server has met (/tmp/IPFILETER): listing
// them with their allowed or blocked state ("getlist") and emptying the list
// ("cleandevice").
#ifndef RENDERER_IP_DEVICE_H_
#define RENDERER_IP_DEVICE_H_

#include <string>
#include <vector>

#include "conf/kvx_conf.h"
#include "platform/cgi_agent.h"

// One device met: [0] IP address, [1] device name, [2] profile.
struct T_IPDeviceInfo {
  std::string m_strInfo[3];
};

// Appends the records of /tmp/IPFILETER whose profile is not empty, in file
// order. A record is address TAB name TAB profile NEWLINE, fields taken by
// their terminators alone; the file's end also ends the profile. On failure
// prints 5006 "Can't open IPFILETER files" and ends the process.
void Read_Ip_Conf(std::vector<T_IPDeviceInfo>& devices);

// Prints the "getlist" object: each device with `isenable` false when its
// address is among the comma-ended elements of `ip_filter`.
void Print_IP_List(const T_SETTINGS& settings, const std::vector<T_IPDeviceInfo>& devices);

// Handler of "getlist": the configuration first, then the device file.
void Get_IP_List(O_APP_CGI_AGENT& agent);

// Handler of "cleandevice": empties /tmp/IPFILETER (creating it if missing).
void Clean_Device(O_APP_CGI_AGENT& agent);

#endif  // RENDERER_IP_DEVICE_H_
