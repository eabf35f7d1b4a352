// The operation table: each `act` value of the settings page and its
// handler, and the request from the session check to its status.
#ifndef CGI_OPERATIONS_H_
#define CGI_OPERATIONS_H_

#include "platform/nas/cgi_agent.h"
#include "response/status.h"

struct T_OPERATION {
  const char* m_pszAct;
  T_STATUS (*m_pfnHandler)(O_APP_CGI_AGENT& agent);
  bool m_bChangesState;  // writes a file or runs a command that does
};

// The operation whose `act` equals `act` exactly, or null.
const T_OPERATION* Find_Operation(const char* act);

// Revives the session, picks the operation and runs it: 5000 without a
// session (nothing read), 5301 for an `act` the table lacks or for an
// operation that changes anything asked by any method but POST, else the
// handler's status.
T_STATUS Run_Request(O_APP_CGI_AGENT& agent);

#endif  // CGI_OPERATIONS_H_
