#include "settings/get_setting.h"

#include <json-c/json.h>

#include <cstdint>

#include "conf/kvx_keys.h"
#include "conf/text_codec.h"
#include "response/response.h"
#include "settings/shown_values.h"

namespace {

json_object* Settings_Object(const T_SETTINGS& settings, const std::string& time,
                             const std::string& music, const std::string& photo,
                             const std::string& video) {
  json_object* obj = json_object_new_object();
  json_object_object_add(obj, "success", json_object_new_boolean(1));
  json_object_object_add(
      obj, "name", New_Json_String(Setting_Value(settings, KVX_KEY_SERVER_NAME)));
  json_object_object_add(obj, "Time", json_object_new_int(Time_Value(time)));
  json_object_object_add(obj, "DateFormat", json_object_new_int(Date_Format()));
  json_object_object_add(obj, "TimeFormat", json_object_new_int(Time_Format()));
  json_object_object_add(obj, "Music", New_Json_String(music));
  json_object_object_add(obj, "Photo", New_Json_String(photo));
  json_object_object_add(obj, "Video", New_Json_String(video));
  return obj;
}

// The positions [first, end) of a page. In 64 bits: page and limit up to
// INT_MAX cannot overflow them.
struct T_PAGE {
  int64_t m_nFirst, m_nEnd;
  bool Holds(int64_t position) const { return position >= m_nFirst && position < m_nEnd; }
};

T_PAGE Page_Of(int page, int limit) {
  return {(static_cast<int64_t>(page) - 1) * limit, static_cast<int64_t>(page) * limit};
}

// `shown`: the folders of the page; `total`: the whole list's size.
json_object* Folder_Page_Object(const T_FOLDERS& shown, int64_t total) {
  json_object* list = json_object_new_array();
  for (const FolderEntry& folder : shown) {
    json_object* entry = json_object_new_object();
    json_object_object_add(entry, "name", New_Json_String(folder.first));
    json_object_object_add(entry, "path", New_Json_String(std::string(Shown_Path(folder.second))));
    json_object_array_add(list, entry);
  }
  json_object* obj = json_object_new_object();
  json_object_object_add(obj, "success", json_object_new_boolean(1));
  json_object_object_add(obj, "total", json_object_new_int(static_cast<int>(total)));
  json_object_object_add(obj, "folder", list);
  return obj;
}

}  // namespace

void Print_Conf(const T_SETTINGS& settings, const T_FOLDERS& folders, const std::string& time,
                const std::string& music, const std::string& photo, const std::string& video,
                int page, int limit, bool listing) {
  if (!listing) {
    Print_Json(Settings_Object(settings, time, music, photo, video));
    return;
  }
  const T_PAGE shown_page = Page_Of(page, limit);
  T_FOLDERS shown;
  for (size_t position = 0; position < folders.size(); ++position)
    if (shown_page.Holds(position)) shown.push_back(folders[position]);
  Print_Json(Folder_Page_Object(shown, folders.size()));
}

// The listing keeps and decodes only the folders of its page.
void Get_Setting(O_APP_CGI_AGENT& agent, bool listing) {
  int page = DEFAULT_PAGE, limit = DEFAULT_LIMIT;
  agent.Get_Integer_Param("page", page);
  agent.Get_Integer_Param("limit", limit);
  if (page <= 0 || limit <= 0) Fail(ERR_BAD_PARAM);

  T_SETTINGS settings;
  std::string time, music, photo, video;
  if (!listing) {
    Walk_Kvx_Conf(settings, nullptr, time, music, photo, video);
    Print_Conf(settings, T_FOLDERS(), time, music, photo, video, page, limit, false);
    return;
  }
  const T_PAGE shown_page = Page_Of(page, limit);
  T_FOLDERS shown;
  int64_t total = 0;
  Walk_Kvx_Conf(settings, [&](const T_STORED_FOLDER& folder) {
    if (shown_page.Holds(total))
      shown.emplace_back(folder.m_strName, Unescape_Path(folder.m_strStored));
    ++total;
  }, time, music, photo, video);
  Print_Json(Folder_Page_Object(shown, total));
}
