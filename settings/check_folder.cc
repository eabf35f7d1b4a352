#include "settings/check_folder.h"

#include <string>
#include <string_view>

#include "conf/kvx_conf.h"
#include "conf/shown_values.h"
#include "response/response.h"
#include "text/text_codec.h"
#include "text/utf8.h"

namespace {

// Answers `used_answer` when some folder's `key` equals the request's `value`,
// success when none does. A value that is not plain text can name no
// folder the page shows. The keys are looked at as the folders are read:
// nothing is kept, and a path is decoded only when it holds an escape.
T_STATUS Check_Folders(O_APP_CGI_AGENT& agent,
                       std::string_view (*key)(const T_STORED_FOLDER&, std::string& scratch),
                       const T_ERROR_ROW& used_answer) {
  const char* param = agent.Get_Param("value");
  const std::string value = param ? param : "";
  if (value.empty() || !Is_Plain_Shown_Text(value)) return T_STATUS::Error(ERROR_BAD_PARAM);

  T_SETTINGS settings;
  bool used = false;
  std::string scratch;
  const T_STATUS status = Walk_Kvx_Conf(settings, [&](const T_STORED_FOLDER& folder) {
    used = used || key(folder, scratch) == value;
  });
  if (!status.Ok()) return status;
  if (used) return T_STATUS::Error(used_answer);
  return T_STATUS();
}

std::string_view Name_Of(const T_STORED_FOLDER& folder, std::string&) { return folder.m_svName; }

std::string_view Shown_Path_Of(const T_STORED_FOLDER& folder, std::string& scratch) {
  return Shown_Path(Unescaped_View(folder.m_svStored, scratch));
}

}  // namespace

T_STATUS Check_Name(O_APP_CGI_AGENT& agent) { return Check_Folders(agent, Name_Of, ERROR_NAME_USED); }

T_STATUS Check_Path(O_APP_CGI_AGENT& agent) { return Check_Folders(agent, Shown_Path_Of, ERROR_PATH_USED); }
