#include "renderer/ip_device.h"

#include <json-c/json.h>

#include "conf/app_paths.h"
#include "conf/kvx_keys.h"
#include "platform/nas_system.h"
#include "renderer/ip_filter.h"
#include "response/response.h"

namespace {

// The field starting at `pos` up to `terminator` (consumed) or the end.
std::string Take_Field(const std::string& content, size_t& pos, char terminator) {
  size_t end = content.find(terminator, pos);
  if (end == std::string::npos) end = content.size();
  std::string field = content.substr(pos, end - pos);
  pos = end < content.size() ? end + 1 : end;
  return field;
}

}  // namespace

void Read_Ip_Conf(std::vector<T_IPDeviceInfo>& devices) {
  int lock = -1;
  if (Get_File_Lock(IPFILTER_PATH, 0, lock) != 0) Fail_Msg(ERR_OPEN_FILES, MSG_IPFILTER_FILES);
  std::string content;
  const int rc = Read_Whole_File(IPFILTER_PATH, content);
  Release_File_Lock(lock);
  if (rc != 0) Fail_Msg(ERR_OPEN_FILES, MSG_IPFILTER_FILES);

  size_t pos = 0;
  while (pos < content.size()) {
    T_IPDeviceInfo device;
    device.m_strInfo[0] = Take_Field(content, pos, '\t');
    device.m_strInfo[1] = Take_Field(content, pos, '\t');
    device.m_strInfo[2] = Take_Field(content, pos, '\n');
    if (!device.m_strInfo[2].empty()) devices.push_back(device);
  }
}

void Print_IP_List(const T_SETTINGS& settings, const std::vector<T_IPDeviceInfo>& devices) {
  const std::vector<std::string> blocked = Blocked_Addresses(Setting_Value(settings, KVX_KEY_IP_FILTER));
  json_object* response = json_object_new_object();
  json_object_object_add(response, "success", json_object_new_boolean(1));
  json_object* list = json_object_new_array();
  for (const T_IPDeviceInfo& device : devices) {
    bool enabled = true;
    for (const std::string& address : blocked) enabled = enabled && address != device.m_strInfo[0];
    json_object* entry = json_object_new_object();
    json_object_object_add(entry, "ip", json_object_new_string(device.m_strInfo[0].c_str()));
    json_object_object_add(entry, "device", json_object_new_string(device.m_strInfo[1].c_str()));
    json_object_object_add(entry, "profile", json_object_new_string(device.m_strInfo[2].c_str()));
    json_object_object_add(entry, "isenable", json_object_new_boolean(enabled));
    json_object_array_add(list, entry);
  }
  json_object_object_add(response, "IPList", list);
  Print_Json(response);
}

void Get_IP_List(O_APP_CGI_AGENT&) {
  T_SETTINGS settings;
  T_FOLDERS folders;
  Read_Kvx_Conf(settings, folders);
  std::vector<T_IPDeviceInfo> devices;
  Read_Ip_Conf(devices);
  Print_IP_List(settings, devices);
}

void Clean_Device(O_APP_CGI_AGENT&) {
  int lock = -1;
  if (Get_File_Lock(IPFILTER_PATH, 0, lock) != 0) Fail_Msg(ERR_OPEN_FILES, MSG_IPFILTER_FILES);
  const int rc = Truncate_File(IPFILTER_PATH);
  Release_File_Lock(lock);
  if (rc != 0) Fail_Msg(ERR_OPEN_FILES, MSG_IPFILTER_FILES);
  Print_Success();
}
