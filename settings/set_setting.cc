#include "settings/set_setting.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "conf/kvx_conf.h"
#include "conf/kvx_keys.h"
#include "platform/nas/commands.h"
#include "platform/nas/virtual_path.h"
#include "renderer/blacklist_merge.h"
#include "response/response.h"
#include "settings/get_setting.h"
#include "settings/lang_table.h"
#include "settings/netif_names.h"
#include "text/text_codec.h"
#include "text/utf8.h"

namespace {

// The shell finds route, sed and awk through PATH.
const char kRouteQuery[] = "route -n | sed -n 3p | awk '{print $8}'";

// The parameters of one "set", absent ones empty.
struct T_SET_PARAMS {
  std::string m_strName;
  std::string m_strLanguage;
  std::string m_strRendererForceDefault;
  std::string m_strInterface;
  std::string m_strBlacklist;
  std::string m_strDelFolder;
  std::string m_strAddFolderName;
  std::string m_strAddFolderPath;
  std::string m_strOldFolderName;
  std::string m_strNewFolderName;
  std::string m_strNewFolderPath;
  int m_nPage = DEFAULT_PAGE;
  int m_nLimit = DEFAULT_LIMIT;
};

// The text parameters, in the order they are read.
const struct {
  const char* m_pszName;
  std::string T_SET_PARAMS::*m_pField;
} kTextParams[] = {
    {"name", &T_SET_PARAMS::m_strName},
    {"language", &T_SET_PARAMS::m_strLanguage},
    {"renderer_force_default", &T_SET_PARAMS::m_strRendererForceDefault},
    {"interface", &T_SET_PARAMS::m_strInterface},
    {"blacklist", &T_SET_PARAMS::m_strBlacklist},
    {"delfolder", &T_SET_PARAMS::m_strDelFolder},
    {"addfoldername", &T_SET_PARAMS::m_strAddFolderName},
    {"addfolderpath", &T_SET_PARAMS::m_strAddFolderPath},
    {"oldfoldername", &T_SET_PARAMS::m_strOldFolderName},
    {"newfoldername", &T_SET_PARAMS::m_strNewFolderName},
    {"newfolderpath", &T_SET_PARAMS::m_strNewFolderPath},
};

T_SET_PARAMS Read_Params(O_APP_CGI_AGENT& agent) {
  T_SET_PARAMS p;
  for (const auto& param : kTextParams) {
    const char* value = agent.Get_Param(param.m_pszName);
    p.*param.m_pField = value ? value : "";
  }
  agent.Get_Integer_Param("page", p.m_nPage);
  agent.Get_Integer_Param("limit", p.m_nLimit);
  return p;
}

// A line break would start a new line in KVX.conf or SHARE.conf;
// ill-formed UTF-8 could stand for other characters than it seems to (an
// overlong "." or "/" in a path), and so could a bidi override or a C1
// control in a name as the page shows it; the blacklist's addresses are
// checked by its own parser.
bool Params_Valid(const T_SET_PARAMS& p) {
  if (p.m_strName.empty() && p.m_strDelFolder.empty() && p.m_strAddFolderName.empty() &&
      p.m_strOldFolderName.empty() && p.m_strLanguage.empty() && p.m_strInterface.empty() &&
      p.m_strBlacklist.empty())
    return false;
  if (!p.m_strAddFolderName.empty() && p.m_strAddFolderPath.empty()) return false;
  if (!p.m_strOldFolderName.empty() && p.m_strNewFolderName.empty() &&
      p.m_strNewFolderPath.empty())
    return false;
  if (p.m_nPage < 1 || p.m_nLimit < 1) return false;
  // SHARE.conf's lines are read trimmed: a name with a blank at either end
  // would not read back as written and would slip past the duplicate test.
  for (const std::string* name : {&p.m_strAddFolderName, &p.m_strNewFolderName})
    if (Without_C_Spaces(*name).size() != name->size()) return false;
  for (const auto& param : kTextParams)
    if (param.m_pField != &T_SET_PARAMS::m_strBlacklist && !Is_Plain_Shown_Text(p.*param.m_pField))
      return false;
  return true;
}

// The interface of the first route, or empty when the routing table has
// none (or the query could not run).
std::string First_Route_Interface() {
  int pid = -1;
  int out_fd = -1;
  if (Open_Command_Line_Pipe(-1, nullptr, &pid, &out_fd, nullptr, "%s", kRouteQuery) < 0)
    return "";
  int status = 0;
  Wait_Child_Process(pid, 0, -1, status, nullptr);
  char line[512] = "";
  FILE* out = fdopen(out_fd, "r");
  if (out) {
    if (!fgets(line, sizeof line, out)) line[0] = '\0';
    fclose(out);
  } else {
    close(out_fd);
  }
  std::string name = line;
  return name.substr(0, name.find_first_of("\r\n"));
}

// The `network_interface` and `auto_select_interface` values for the
// requested interface; false for an interface that names none.
bool Choose_Interface(const std::string& requested, std::string& system_name,
                      std::string& automatic) {
  if (requested == AUTO_INTERFACE) {
    system_name = First_Route_Interface();
    automatic = KVX_TRUE;
    return true;
  }
  system_name.clear();
  ethX_From_LanX(requested.c_str(), system_name);
  automatic = KVX_FALSE;
  return !system_name.empty();
}

T_FOLDERS::iterator Find_Name(T_FOLDERS& folders, const std::string& name) {
  for (auto it = folders.begin(); it != folders.end(); ++it)
    if (it->first == name) return it;
  return folders.end();
}

bool Has_Path(const T_FOLDERS& folders, const std::string& path) {
  for (const FolderEntry& folder : folders)
    if (folder.second == path) return true;
  return false;
}

// False when the path does not convert, or converts to one whose stored
// form would not read back as itself (a share path of nas.conf may hold
// anything).
bool Absolute_Path(const std::string& virtual_path, std::string& path) {
  char* converted = nullptr;
  if (Get_Abs_Path_From_Virtual_Path(virtual_path.c_str(), &converted) != 0 || !converted)
    return false;
  const std::string absolute = converted;
  free(converted);
  if (!Is_Storable_Path(absolute)) return false;
  path = absolute;
  return true;
}

// A name already listed is a duplicate before its path is converted; a new
// name whose path is already shared is one too. False when the path does
// not convert.
bool Add_Folder(T_FOLDERS& folders, const std::string& name, const std::string& virtual_path) {
  if (Find_Name(folders, name) != folders.end()) return true;
  std::string path;
  if (!Absolute_Path(virtual_path, path)) return false;
  if (!Has_Path(folders, path)) folders.emplace_back(name, path);
  return true;
}

// An empty new name or path keeps the entry's own. False when the new path
// does not convert.
bool Change_Folder(T_FOLDERS& folders, const std::string& old_name, const std::string& new_name,
                   const std::string& new_virtual_path) {
  if (!new_name.empty() && new_name != old_name &&
      Find_Name(folders, new_name) != folders.end())
    return true;
  auto it = Find_Name(folders, old_name);
  if (it == folders.end()) return true;
  if (!new_virtual_path.empty() && !Absolute_Path(new_virtual_path, it->second)) return false;
  if (!new_name.empty()) it->first = new_name;
  return true;
}

}  // namespace

T_STATUS Set_Setting(O_APP_CGI_AGENT& agent) {
  T_SET_PARAMS p = Read_Params(agent);
  if (!Params_Valid(p)) return T_STATUS::Error(ERROR_BAD_PARAM);
  std::string network_interface, auto_select;
  if (!p.m_strInterface.empty() &&
      !Choose_Interface(p.m_strInterface, network_interface, auto_select))
    return T_STATUS::Error(ERROR_BAD_PARAM);

  // KVX.conf's and SHARE.conf's locks stay held from the read through the
  // write, so concurrent updates never lose each other's changes; every
  // return releases them.
  T_CONF_LOCKS locks;
  T_STATUS status = Lock_Kvx_Conf(locks);
  if (!status.Ok()) return status;
  T_SETTINGS settings;
  T_FOLDERS folders;
  T_DBINFO dbinfo;
  std::string revision;
  status = Read_Kvx_Conf(settings, folders, dbinfo, &locks, &revision);
  if (!status.Ok()) return status;
  // A caller that says which revision it changes (If-Match) changes only
  // that one: what another window saved meanwhile is not overwritten
  // unseen.
  if (!agent.If_Match_Allows(revision)) return T_STATUS::Error(ERROR_CHANGED_SINCE);
  // The folder list holds the paths now, and the writer writes them from
  // there: the value's copy (megabytes for a long list) is let go.
  const T_SETTINGS::iterator stored_folders = settings.find(KVX_KEY_FOLDERS);
  if (stored_folders != settings.end()) std::string().swap(stored_folders->second);

  if (!p.m_strBlacklist.empty()) {
    std::optional<std::string> merged =
        Parse_Blacklist(Setting_Value(settings, KVX_KEY_IP_FILTER), p.m_strBlacklist);
    if (!merged) return T_STATUS::Error(ERROR_BAD_REQUEST);
    settings[KVX_KEY_IP_FILTER] = std::move(*merged);
  }
  if (!p.m_strName.empty()) settings[KVX_KEY_SERVER_NAME] = p.m_strName;
  if (!p.m_strLanguage.empty())
    settings[KVX_KEY_LANGUAGE] = T_Lang_Table::KVX_From_TEV(p.m_strLanguage);
  if (!p.m_strRendererForceDefault.empty())
    settings[KVX_KEY_RENDERER_FORCE_DEFAULT] = p.m_strRendererForceDefault;
  if (!p.m_strInterface.empty()) {
    settings[KVX_KEY_NETWORK_INTERFACE] = network_interface;
    settings[KVX_KEY_AUTO_SELECT_INTERFACE] = auto_select;
  }

  if (!p.m_strDelFolder.empty()) {
    if (folders.size() == 1) return T_STATUS::Error(ERROR_DEL_FOLDER);
    auto it = Find_Name(folders, p.m_strDelFolder);
    if (it != folders.end()) folders.erase(it);
  }
  if ((!p.m_strAddFolderName.empty() &&
       !Add_Folder(folders, p.m_strAddFolderName, p.m_strAddFolderPath)) ||
      (!p.m_strOldFolderName.empty() &&
       !Change_Folder(folders, p.m_strOldFolderName, p.m_strNewFolderName,
                      p.m_strNewFolderPath)))
    return T_STATUS::Error(ERROR_BAD_PARAM);

  return Write_Kvx_Conf(settings, folders, &locks);
}
