#include "settings/get_setting.h"

#include <json-c/json.h>

#include <cctype>
#include <climits>
#include <cstdint>

#include "cgi/response.h"
#include "conf/app_paths.h"
#include "platform/nas_system.h"

namespace {

json_object* Settings_Object(const T_SETTINGS& settings, const std::string& time,
                             const std::string& music, const std::string& photo,
                             const std::string& video) {
  const T_SETTINGS::const_iterator name = settings.find("server_name");
  json_object* obj = json_object_new_object();
  json_object_object_add(obj, "success", json_object_new_boolean(1));
  json_object_object_add(
      obj, "name", json_object_new_string(name == settings.end() ? "" : name->second.c_str()));
  json_object_object_add(obj, "Time", json_object_new_int(Time_Value(time)));
  json_object_object_add(obj, "DateFormat", json_object_new_int(Basic_Format("DateFormat")));
  json_object_object_add(obj, "TimeFormat", json_object_new_int(Basic_Format("TimeFormat")));
  json_object_object_add(obj, "Music", json_object_new_string(music.c_str()));
  json_object_object_add(obj, "Photo", json_object_new_string(photo.c_str()));
  json_object_object_add(obj, "Video", json_object_new_string(video.c_str()));
  return obj;
}

// The bounds in 64 bits: page and limit up to INT_MAX cannot overflow them.
json_object* Folder_Page_Object(const T_FOLDERS& folders, int page, int limit) {
  const int64_t first = (static_cast<int64_t>(page) - 1) * limit;
  const int64_t end = static_cast<int64_t>(page) * limit;
  json_object* list = json_object_new_array();
  int64_t position = 0;
  for (const FolderEntry& folder : folders) {
    if (position >= first && position < end) {
      json_object* entry = json_object_new_object();
      json_object_object_add(entry, "name", json_object_new_string(folder.first.c_str()));
      json_object_object_add(entry, "path",
                             json_object_new_string(Shown_Path(folder.second).c_str()));
      json_object_array_add(list, entry);
    }
    ++position;
  }
  json_object* obj = json_object_new_object();
  json_object_object_add(obj, "success", json_object_new_boolean(1));
  json_object_object_add(obj, "total", json_object_new_int(static_cast<int>(position)));
  json_object_object_add(obj, "folder", list);
  return obj;
}

}  // namespace

int Time_Value(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size() && isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const int64_t cap = static_cast<int64_t>(INT_MAX) + 1;
  int64_t value = 0;
  for (; pos < text.size() && isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > cap) value = cap;
  }
  if (negative) return static_cast<int>(-value);
  return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

int Basic_Format(const char* key) {
  int value = 0;
  Get_Conf_File_Int32_Value(NAS_CONF_PATH, "Basic", key, &value);
  return value;
}

std::string Shown_Path(const std::string& path) {
  const size_t slash = path.find('/', 1);
  return slash == std::string::npos ? path : path.substr(slash);
}

void Print_Conf(const T_SETTINGS& settings, const T_FOLDERS& folders, const std::string& time,
                const std::string& music, const std::string& photo, const std::string& video,
                int page, int limit, bool listing) {
  Print_Json(listing ? Folder_Page_Object(folders, page, limit)
                     : Settings_Object(settings, time, music, photo, video));
}

void Get_Setting(O_APP_CGI_AGENT& agent, bool listing) {
  int page = 1, limit = 5;
  agent.Get_Integer_Param("page", page);
  agent.Get_Integer_Param("limit", limit);
  if (page <= 0 || limit <= 0) Fail(ERR_BAD_PARAM);

  T_SETTINGS settings;
  T_FOLDERS folders;
  std::string time, music, photo, video;
  Read_Kvx_Conf(settings, folders, time, music, photo, video);
  Print_Conf(settings, folders, time, music, photo, video, page, limit, listing);
}
