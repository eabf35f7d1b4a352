/*
 * Answers the device list request by reading the device list file under its lock and then
 * streaming JSON in which each device's "isenable" is whether its address is missing from the
 * blocked set of `ip_filter`. Clean_Device empties the same file under the same lock. The lock is
 * released once the file is read, so parsing and printing work on the copy in memory.
 */
#include "renderer/device_list.h"

#include <optional>
#include <utility>

#include "conf/app_paths.h"
#include "conf/kvx_keys.h"
#include "platform/nas/file_lock.h"
#include "platform/nas_files.h"
#include "renderer/blacklist.h"
#include "response/json_writer.h"
#include "response/response.h"

namespace {

T_STATUS Device_List_Failure() {
  return T_STATUS::Error(ERROR_DEVICE_LIST_FILES);
}

}  // namespace

// A lock that cannot be taken and a failed read give the same error, and `content` is left
// untouched in either case.
T_STATUS Read_Ip_Conf(std::string& content) {
  std::optional<std::string> read;
  {
    T_FILE_LOCK lock;
    if (lock.Take(DEVICE_LIST_PATH)) read = Read_Regular_File(DEVICE_LIST_PATH);
  }
  if (!read) return Device_List_Failure();
  content = std::move(*read);
  return T_STATUS();
}

// A list of a million devices is tens of megabytes as an answer: it is
// written as it is parsed rather than built first.
void Print_IP_List(const T_SETTINGS& settings, std::string_view content) {
  const std::string& ip_filter = Setting_Value(settings, KVX_KEY_IP_FILTER);
  // Only comma-ended elements are inserted, so a final address without its comma shows as enabled,
  // as in Get_Blacklist.
  T_ADDRESS_SET blocked(ip_filter);
  For_Each_Element(ip_filter, COMMA_ENDED,
                   [&blocked](std::string_view address) { blocked.Insert(address); });

  T_JSON_STREAM out;
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, true);
  Json_Key(out, "IPList");
  Json_Begin(out, '[');
  Parse_Ip_Devices(content, [&out, &blocked](const T_IPDeviceInfo& device) {
    Json_Begin(out, '{');
    Json_Key(out, "ip");
    Json_String(out, device.m_strInfo[0]);
    Json_Key(out, "device");
    Json_String(out, device.m_strInfo[1]);
    Json_Key(out, "profile");
    Json_String(out, device.m_strInfo[2]);
    Json_Key(out, "isenable");
    Json_Bool(out, !blocked.Contains(device.m_strInfo[0]));
    Json_End(out, '}');
  });
  Json_End(out, ']');
  Json_End(out, '}');
}

T_STATUS Get_IP_List(O_APP_CGI_AGENT&) {
  T_SETTINGS settings;
  T_STATUS status = Walk_Kvx_Conf(settings);
  if (!status.Ok()) return status;
  std::string content;
  status = Read_Ip_Conf(content);
  if (!status.Ok()) return status;
  Print_IP_List(settings, content);
  return T_STATUS::Answered();
}

T_STATUS Clean_Device(O_APP_CGI_AGENT&) {
  bool emptied = false;
  {
    T_FILE_LOCK lock;
    // Truncate_File runs only when the lock was taken.
    emptied = lock.Take(DEVICE_LIST_PATH) && Truncate_File(DEVICE_LIST_PATH);
  }
  return emptied ? T_STATUS() : Device_List_Failure();
}
