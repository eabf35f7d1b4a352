#include "cgi/operations.h"

#include <cstring>

#include "renderer/ip_device.h"
#include "scan/check_scanning.h"
#include "scan/rebuild_db.h"
#include "service/service_control.h"
#include "settings/check_folder.h"
#include "settings/get_advance.h"
#include "settings/get_setting.h"
#include "settings/set_setting.h"

namespace {

void Get_Basic_Settings(O_APP_CGI_AGENT& agent) { Get_Setting(agent, false); }
void Get_Share_Folders(O_APP_CGI_AGENT& agent) { Get_Setting(agent, true); }
void Check_App_Volume(O_APP_CGI_AGENT& agent) { Check_Volume(agent); }

// Compared in this order, whole text, case-sensitive.
const T_OPERATION kOperations[] = {
    {"get", Get_Basic_Settings, false},
    {"getsharefolder", Get_Share_Folders, false},
    {"getadvance", Get_Advance, false},
    {"getlist", Get_IP_List, false},
    {"set", Set_Setting, true},
    {"scan", Rebuild_DB, true},
    {"checkname", Check_Name, false},
    {"checkpath", Check_Path, false},
    {"cleandevice", Clean_Device, true},
    {"restart", Restart, true},
    {"checkscanning", Check_Scanning, false},
    {"check_volume", Check_App_Volume, false},
    {nullptr, nullptr, false},
};

}  // namespace

const T_OPERATION* Find_Operation(const char* act) {
  for (const T_OPERATION* op = kOperations; op->m_pszAct; ++op)
    if (strcmp(op->m_pszAct, act) == 0) return op;
  return nullptr;
}
