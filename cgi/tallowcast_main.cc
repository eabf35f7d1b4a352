// Entry of the settings CGI program: one request per process.
#include "cgi/operations.h"
#include "conf/app_paths.h"
#include "platform/cgi_agent.h"
#include "response/response.h"

int main() {
  O_APP_CGI_AGENT agent;
  if (agent.Revive_Session(0, APP_ID) != 0) {
    Print_Error(ERR_NO_SESSION);
    return 0;
  }
  const char* act = agent.Get_Param("act");
  const T_OPERATION* op = act ? Find_Operation(act) : nullptr;
  // HEAD asks only for headers, and link checkers and prefetchers send it
  // freely: it never reaches an operation that changes anything.
  if (!op || (op->m_bChangesState && agent.Is_Head_Request())) {
    Print_Error(ERR_BAD_REQUEST);
    return 0;
  }
  op->m_pfnHandler(agent);
  return 0;
}
