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
    {"get", Get_Basic_Settings},
    {"getsharefolder", Get_Share_Folders},
    {"getadvance", Get_Advance},
    {"getlist", Get_IP_List},
    {"set", Set_Setting},
    {"scan", Rebuild_DB},
    {"checkname", Check_Name},
    {"checkpath", Check_Path},
    {"cleandevice", Clean_Device},
    {"restart", Restart},
    {"checkscanning", Check_Scanning},
    {"check_volume", Check_App_Volume},
    {nullptr, nullptr},
};

}  // namespace

const T_OPERATION* Find_Operation(const char* act) {
  for (const T_OPERATION* op = kOperations; op->m_pszAct; ++op)
    if (strcmp(op->m_pszAct, act) == 0) return op;
  return nullptr;
}
