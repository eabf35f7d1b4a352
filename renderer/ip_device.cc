/*
 * Serves "getlist" and "cleandevice" over the file at IPFILTER_PATH, taking its lock around each
 * read or truncate and failing with ERR_OPEN_FILES when the lock or the file operation fails.
 * Get_IP_List reads the configuration, then the file, then has Print_IP_List write each record as
 * Parse_Ip_Devices cuts it into views of the bytes just read.
 */
#include "renderer/ip_device.h"

#include <unordered_set>
#include <vector>

#include "conf/app_paths.h"
#include "conf/kvx_keys.h"
#include "platform/nas_system.h"
#include "renderer/ip_filter.h"
#include "response/json_writer.h"
#include "response/response.h"

namespace {

// The field starting at `pos` up to `terminator` (consumed) or the end.
std::string_view Take_Field(std::string_view content, size_t& pos, char terminator) {
  // The search for a terminator runs past newlines, so a field can span lines. pos moves past the
  // terminator when one is found and otherwise stays at the end: for "a\tb", the second call gives
  // "b" and leaves pos at 3, which ends the loop in Parse_Ip_Devices.
  size_t end = content.find(terminator, pos);
  if (end == std::string_view::npos) end = content.size();
  const std::string_view field = content.substr(pos, end - pos);
  pos = end < content.size() ? end + 1 : end;
  return field;
}

}  // namespace

void Read_Ip_Conf(std::string& content) {
  int lock = -1;
  if (Get_File_Lock(IPFILTER_PATH, 0, lock) != 0) Fail_Msg(ERR_OPEN_FILES, MSG_IPFILTER_FILES);
  const int rc = Read_Regular_File(IPFILTER_PATH, content);
  // The lock is released before rc is checked, so a failed read does not leave the lock held.
  Release_File_Lock(lock);
  if (rc != 0) Fail_Msg(ERR_OPEN_FILES, MSG_IPFILTER_FILES);
}

void Parse_Ip_Devices(std::string_view content,
                      const std::function<void(const T_IPDeviceInfo&)>& visit) {
  size_t pos = 0;
  while (pos < content.size()) {
    T_IPDeviceInfo device;
    device.m_strInfo[0] = Take_Field(content, pos, '\t');
    device.m_strInfo[1] = Take_Field(content, pos, '\t');
    device.m_strInfo[2] = Take_Field(content, pos, '\n');
    // Only a record with a non-empty profile reaches visit, but its bytes are consumed either way:
    // "a\tb\t\n" is passed over.
    if (!device.m_strInfo[2].empty()) visit(device);
  }
}

// A list of a million devices is tens of megabytes as an answer: it is
// written as it is parsed rather than built first.
void Print_IP_List(const T_SETTINGS& settings, std::string_view content) {
  const std::vector<std::string_view> listed =
      Blocked_Addresses(Setting_Value(settings, KVX_KEY_IP_FILTER));
  // A hash set makes each device's lookup cost about constant time; it holds views that point into
  // the settings' value.
  const std::unordered_set<std::string_view> blocked(listed.begin(), listed.end());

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
    Json_Bool(out, blocked.count(device.m_strInfo[0]) == 0);
    Json_End(out, '}');
  });
  Json_End(out, ']');
  Json_End(out, '}');
}

void Get_IP_List(O_APP_CGI_AGENT&) {
  T_SETTINGS settings;
  Walk_Kvx_Conf(settings);
  std::string content;
  Read_Ip_Conf(content);
  Print_IP_List(settings, content);
}

void Clean_Device(O_APP_CGI_AGENT&) {
  int lock = -1;
  if (Get_File_Lock(IPFILTER_PATH, 0, lock) != 0) Fail_Msg(ERR_OPEN_FILES, MSG_IPFILTER_FILES);
  const int rc = Truncate_File(IPFILTER_PATH);
  Release_File_Lock(lock);
  if (rc != 0) Fail_Msg(ERR_OPEN_FILES, MSG_IPFILTER_FILES);
  Print_Success();
}
