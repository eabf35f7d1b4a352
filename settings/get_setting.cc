#include "settings/get_setting.h"

#include <cstdint>

#include "conf/kvx_conf.h"
#include "conf/shown_values.h"
#include "response/json_writer.h"
#include "response/response.h"
#include "text/text_codec.h"

namespace {

// The positions [first, end) of a page. In 64 bits: page and limit up to
// INT_MAX cannot overflow them.
struct T_PAGE {
  int64_t m_nFirst, m_nEnd;
  bool Holds(int64_t position) const { return position >= m_nFirst && position < m_nEnd; }
};

T_PAGE Page_Of(int page, int limit) {
  return {(static_cast<int64_t>(page) - 1) * limit, static_cast<int64_t>(page) * limit};
}

// The listing is written folder by folder as the list is walked: `total`,
// the whole list's size, comes first.
void Begin_Folder_Page(T_JSON_STREAM& out, int64_t total) {
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, true);
  Json_Key(out, "total");
  Json_Int(out, static_cast<int>(total));
  Json_Key(out, "folder");
  Json_Begin(out, '[');
}

void Print_Folder(T_JSON_STREAM& out, std::string_view name, const std::string& path) {
  Json_Begin(out, '{');
  Json_Key(out, "name");
  Json_String(out, name);
  Json_Key(out, "path");
  Json_String(out, Shown_Path(path));
  Json_End(out, '}');
}

void End_Folder_Page(T_JSON_STREAM& out) {
  Json_End(out, ']');
  Json_End(out, '}');
}

}  // namespace

// The listing keeps no folder, and decodes only those of its page.
T_STATUS Get_Setting(O_APP_CGI_AGENT& agent, bool listing) {
  int page = DEFAULT_PAGE, limit = DEFAULT_LIMIT;
  agent.Get_Integer_Param("page", page);
  agent.Get_Integer_Param("limit", limit);
  if (page <= 0 || limit <= 0) return T_STATUS::Error(ERROR_BAD_PARAM);

  T_SETTINGS settings;
  T_DBINFO dbinfo;
  if (!listing) {
    const T_STATUS status = Walk_Kvx_Conf(settings, nullptr, dbinfo);
    if (!status.Ok()) return status;
    Print_Conf(settings, dbinfo);
    return T_STATUS::Answered();
  }
  const T_PAGE shown_page = Page_Of(page, limit);
  T_JSON_STREAM out;
  int64_t position = 0;
  const T_STATUS status = List_Kvx_Folders(
      settings, [&out](int64_t total) { Begin_Folder_Page(out, total); },
      [&](const T_STORED_FOLDER& folder) {
        if (shown_page.Holds(position++))
          Print_Folder(out, folder.m_svName, Unescape_Path(folder.m_svStored));
      });
  if (!status.Ok()) return status;
  End_Folder_Page(out);
  return T_STATUS::Answered();
}
