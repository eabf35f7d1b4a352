// The "checkscanning" operation: whether the library scanner runs, with the
// last scan's figures.
#ifndef SCAN_CHECK_SCANNING_H_
#define SCAN_CHECK_SCANNING_H_

#include "platform/nas/cgi_agent.h"
#include "response/status.h"

// Handler of "checkscanning": the scan state object of Print_Scan_State
// (conf/shown_values.h), no line feed after it.
T_STATUS Check_Scanning(O_APP_CGI_AGENT& agent);

#endif  // SCAN_CHECK_SCANNING_H_
