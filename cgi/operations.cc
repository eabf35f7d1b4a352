#include "cgi/operations.h"

#include <cstdint>
#include <cstring>

#include "conf/app_paths.h"
#include "platform/fault_guard.h"
#include "renderer/blacklist.h"
#include "renderer/device_list.h"
#include "response/response.h"
#include "scan/check_scanning.h"
#include "scan/rebuild_db.h"
#include "service/server_status.h"
#include "service/service_control.h"
#include "settings/browse_folders.h"
#include "settings/change_history.h"
#include "settings/check_folder.h"
#include "settings/get_advance.h"
#include "settings/get_setting.h"
#include "settings/set_setting.h"

namespace {

T_STATUS Get_Basic_Settings(O_APP_CGI_AGENT& agent) { return Get_Setting(agent, false); }
T_STATUS Get_Share_Folders(O_APP_CGI_AGENT& agent) { return Get_Setting(agent, true); }

// A memory fault while "set" runs (in the JSON parsing of its blacklist,
// say) still answers the 5301 line, with status 0. The build that the
// tests run (CHECKED_BUILD) leaves the guard out: there the sanitizer's own
// handler reports the fault, which the guard would pass off as a refusal.
// A build for the guard's tests (PLANTED_FAULT_IN_SET, never shipped)
// writes to the zero page, as through a member of a null record; the
// address is not 0 itself, which UBSan's null check would catch before
// any fault.
T_STATUS Set_Setting_Guarded(O_APP_CGI_AGENT& agent) {
#ifndef CHECKED_BUILD
  const T_FAULT_GUARD guard(Answer_Line(T_STATUS::Error(ERROR_BAD_REQUEST)));
#endif
#ifdef PLANTED_FAULT_IN_SET
  volatile uintptr_t zero_page = 8;
  *reinterpret_cast<volatile int*>(zero_page) = 0;
#endif
  return Set_Setting(agent);
}

// Compared in this order, whole text, case-sensitive.
const T_OPERATION kOperations[] = {
    {"get", Get_Basic_Settings, false},
    {"getsharefolder", Get_Share_Folders, false},
    {"getadvance", Get_Advance, false},
    {"getlist", Get_IP_List, false},
    {"set", Set_Setting_Guarded, true},
    {"scan", Rebuild_DB, true},
    {"checkname", Check_Name, false},
    {"checkpath", Check_Path, false},
    {"cleandevice", Clean_Device, true},
    {"restart", Restart, true},
    {"checkscanning", Check_Scanning, false},
    {"check_volume", Check_Volume, false},
    // Beyond the twelve: what the settings page's folder picker and its
    // blocked devices read, and how it sees a restart take effect.
    {"browse", Browse_Folders, false},
    {"getblacklist", Get_Blacklist, false},
    {"serverstatus", Server_Status, false},
    // The history of the configuration, the way back to any of it, and the
    // undo of one change.
    {"history", Get_History, false},
    {"restore", Restore, true},
    {"revert", Revert, true},
    {nullptr, nullptr, false},
};

}  // namespace

const T_OPERATION* Find_Operation(const char* act) {
  for (const T_OPERATION* op = kOperations; op->m_pszAct; ++op)
    if (strcmp(op->m_pszAct, act) == 0) return op;
  return nullptr;
}

T_STATUS Run_Request(O_APP_CGI_AGENT& agent) {
  if (agent.Revive_Session(0, APP_ID) != 0) return T_STATUS::Error(ERROR_NO_SESSION);
  const char* act = agent.Get_Param("act");
  const T_OPERATION* op = act ? Find_Operation(act) : nullptr;
  // Only a POST changes anything. An image, a link, a prefetch or a HEAD
  // from another port of the same host carries the owner's cookie but no
  // Origin that could tell it apart; a browser sends Origin with a POST.
  if (!op || (op->m_bChangesState && !agent.Is_Post_Request()))
    return T_STATUS::Error(ERROR_BAD_REQUEST);
  return op->m_pfnHandler(agent);
}
