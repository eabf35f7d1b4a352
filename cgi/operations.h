// The operation table: each `act` value of the settings page and its handler.
#ifndef CGI_OPERATIONS_H_
#define CGI_OPERATIONS_H_

#include "platform/cgi_agent.h"

struct T_OPERATION {
  const char* m_pszAct;
  void (*m_pfnHandler)(O_APP_CGI_AGENT& agent);
  bool m_bChangesState;  // writes a file or runs a command that does
};

// The operation whose `act` equals `act` exactly, or null.
const T_OPERATION* Find_Operation(const char* act);

#endif  // CGI_OPERATIONS_H_
