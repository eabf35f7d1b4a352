#include "cgi/operations.h"

#include <cstring>

#include "settings/get_setting.h"

namespace {

void Get_Basic_Settings(O_APP_CGI_AGENT& agent) { Get_Setting(agent, false); }
void Get_Share_Folders(O_APP_CGI_AGENT& agent) { Get_Setting(agent, true); }

// Compared in this order, whole text, case-sensitive.
const T_OPERATION kOperations[] = {
    {"get", Get_Basic_Settings},
    {"getsharefolder", Get_Share_Folders},
    {nullptr, nullptr},
};

}  // namespace

const T_OPERATION* Find_Operation(const char* act) {
  for (const T_OPERATION* op = kOperations; op->m_pszAct; ++op)
    if (strcmp(op->m_pszAct, act) == 0) return op;
  return nullptr;
}
