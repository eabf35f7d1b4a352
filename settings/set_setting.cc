#include "settings/set_setting.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "cgi/response.h"
#include "conf/kvx_conf.h"
#include "platform/nas_system.h"
#include "renderer/blacklist.h"
#include "settings/lang_table.h"
#include "settings/netif_names.h"

namespace {

// The shell finds route, sed and awk through PATH.
const char kRouteQuery[] = "route -n | sed -n 3p | awk '{print $8}'";

const char* const kTextParams[] = {
    "name",          "language",      "renderer_force_default", "interface",
    "blacklist",     "delfolder",     "addfoldername",          "addfolderpath",
    "oldfoldername", "newfoldername", "newfolderpath",
};

typedef std::map<std::string, std::string> T_PARAMS;

bool Has_Line_Break(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// A line break would start a new line in KVX.conf or SHARE.conf; the
// blacklist's addresses are checked by its own parser.
bool Params_Valid(T_PARAMS& p, int page, int limit) {
  if (p["name"].empty() && p["delfolder"].empty() && p["addfoldername"].empty() &&
      p["oldfoldername"].empty() && p["language"].empty() && p["interface"].empty() &&
      p["blacklist"].empty())
    return false;
  if (!p["addfoldername"].empty() && p["addfolderpath"].empty()) return false;
  if (!p["oldfoldername"].empty() && p["newfoldername"].empty() && p["newfolderpath"].empty())
    return false;
  if (page < 1 || limit < 1) return false;
  for (const auto& param : p)
    if (param.first != "blacklist" && Has_Line_Break(param.second)) return false;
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
// requested interface; an interface that names none answers 5302.
void Choose_Interface(const std::string& requested, std::string& system_name,
                      std::string& automatic) {
  if (requested == AUTO_INTERFACE) {
    system_name = First_Route_Interface();
    automatic = "true";
    return;
  }
  system_name.clear();
  ethX_From_LanX(requested.c_str(), system_name);
  if (system_name.empty()) Fail(ERR_BAD_PARAM);
  automatic = "false";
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

bool Absolute_Path(const std::string& virtual_path, std::string& path) {
  char* converted = nullptr;
  if (Get_Abs_Path_From_Virtual_Path(virtual_path.c_str(), &converted) != 0 || !converted)
    return false;
  path = converted;
  free(converted);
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

void Set_Setting(O_APP_CGI_AGENT& agent) {
  T_PARAMS p;
  for (const char* name : kTextParams) {
    const char* value = agent.Get_Param(name);
    p[name] = value ? value : "";
  }
  int page = 1;
  int limit = 5;
  agent.Get_Integer_Param("page", page);
  agent.Get_Integer_Param("limit", limit);
  if (!Params_Valid(p, page, limit)) Fail(ERR_BAD_PARAM);
  std::string network_interface, auto_select;
  if (!p["interface"].empty()) Choose_Interface(p["interface"], network_interface, auto_select);

  // Parse_Blacklist and Write_Kvx_Conf end the request themselves on
  // failure; the held locks then end with the process.
  int kvx_lock = -1;
  int share_lock = -1;
  Hold_Kvx_Conf_Locks(kvx_lock, share_lock);
  T_SETTINGS settings;
  T_FOLDERS folders;
  Read_Kvx_Conf(settings, folders);

  if (!p["blacklist"].empty())
    settings["ip_filter"] = Parse_Blacklist(settings["ip_filter"], p["blacklist"]);
  if (!p["name"].empty()) settings["server_name"] = p["name"];
  if (!p["language"].empty()) settings["language"] = T_Lang_Table::KVX_From_TEV(p["language"]);
  if (!p["renderer_force_default"].empty())
    settings["renderer_force_default"] = p["renderer_force_default"];
  if (!p["interface"].empty()) {
    settings["network_interface"] = network_interface;
    settings["auto_select_interface"] = auto_select;
  }

  if (!p["delfolder"].empty()) {
    if (folders.size() == 1) {
      Release_Kvx_Conf_Locks(kvx_lock, share_lock);
      Fail_Msg(ERR_DEL_FOLDER, MSG_DEL_FOLDER);
    }
    auto it = Find_Name(folders, p["delfolder"]);
    if (it != folders.end()) folders.erase(it);
  }
  if ((!p["addfoldername"].empty() &&
       !Add_Folder(folders, p["addfoldername"], p["addfolderpath"])) ||
      (!p["oldfoldername"].empty() &&
       !Change_Folder(folders, p["oldfoldername"], p["newfoldername"], p["newfolderpath"]))) {
    Release_Kvx_Conf_Locks(kvx_lock, share_lock);
    Fail(ERR_BAD_PARAM);
  }

  Write_Kvx_Conf(settings, folders);
  Release_Kvx_Conf_Locks(kvx_lock, share_lock);
  Print_Success();
}
