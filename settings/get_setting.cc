#include "settings/get_setting.h"

#include <json-c/json.h>

#include <cstdint>

#include "conf/kvx_keys.h"
#include "response/response.h"
#include "settings/shown_values.h"

namespace {

json_object* Settings_Object(const T_SETTINGS& settings, const std::string& time,
                             const std::string& music, const std::string& photo,
                             const std::string& video) {
  json_object* obj = json_object_new_object();
  json_object_object_add(obj, "success", json_object_new_boolean(1));
  json_object_object_add(
      obj, "name", json_object_new_string(Setting_Value(settings, KVX_KEY_SERVER_NAME).c_str()));
  json_object_object_add(obj, "Time", json_object_new_int(Time_Value(time)));
  json_object_object_add(obj, "DateFormat", json_object_new_int(Date_Format()));
  json_object_object_add(obj, "TimeFormat", json_object_new_int(Time_Format()));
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

void Print_Conf(const T_SETTINGS& settings, const T_FOLDERS& folders, const std::string& time,
                const std::string& music, const std::string& photo, const std::string& video,
                int page, int limit, bool listing) {
  Print_Json(listing ? Folder_Page_Object(folders, page, limit)
                     : Settings_Object(settings, time, music, photo, video));
}

void Get_Setting(O_APP_CGI_AGENT& agent, bool listing) {
  int page = DEFAULT_PAGE, limit = DEFAULT_LIMIT;
  agent.Get_Integer_Param("page", page);
  agent.Get_Integer_Param("limit", limit);
  if (page <= 0 || limit <= 0) Fail(ERR_BAD_PARAM);

  T_SETTINGS settings;
  T_FOLDERS folders;
  std::string time, music, photo, video;
  Read_Kvx_Conf(settings, folders, time, music, photo, video);
  Print_Conf(settings, folders, time, music, photo, video, page, limit, listing);
}
