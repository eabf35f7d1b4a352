// The "checkscanning" operation: whether the library scanner runs, with the
// last scan's figures.
#ifndef SCAN_CHECK_SCANNING_H_
#define SCAN_CHECK_SCANNING_H_

#include "platform/cgi_agent.h"

// Handler of "checkscanning": one object from two fixed formats, no line
// feed after it; its texts are written as JSON string content.
void Check_Scanning(O_APP_CGI_AGENT& agent);

#endif  // SCAN_CHECK_SCANNING_H_
