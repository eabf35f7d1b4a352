#include "settings/check_folder.h"

#include <string>

#include "conf/kvx_conf.h"
#include "response/response.h"
#include "response/utf8.h"
#include "settings/shown_values.h"

namespace {

// Ends the request with `msg` at the first folder whose `key` equals the
// request's `value`; answers success when none does. A value that is not
// plain text can name no folder the page shows.
void Check_Folders(O_APP_CGI_AGENT& agent, std::string (*key)(const FolderEntry&),
                   const char* msg) {
  const char* param = agent.Get_Param("value");
  const std::string value = param ? param : "";
  if (value.empty() || !Is_Plain_Text(value)) Fail(ERR_BAD_PARAM);

  T_SETTINGS settings;
  T_FOLDERS folders;
  Read_Kvx_Conf(settings, folders);
  for (const FolderEntry& folder : folders)
    if (key(folder) == value) Fail_Msg(ERR_IN_USE, msg);
  Print_Success();
}

std::string Name_Of(const FolderEntry& folder) { return folder.first; }
std::string Shown_Path_Of(const FolderEntry& folder) { return Shown_Path(folder.second); }

}  // namespace

void Check_Name(O_APP_CGI_AGENT& agent) { Check_Folders(agent, Name_Of, MSG_NAME_USED); }

void Check_Path(O_APP_CGI_AGENT& agent) { Check_Folders(agent, Shown_Path_Of, MSG_PATH_USED); }
