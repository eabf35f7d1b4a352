// The addresses the blacklist blocks ("getblacklist"), so the page can show
// and unblock them when the device list no longer holds them.
#ifndef RENDERER_GET_BLACKLIST_H_
#define RENDERER_GET_BLACKLIST_H_

#include "platform/cgi_agent.h"
#include "response/status.h"

// Handler of "getblacklist": { "success": true, "blocked": [ "A", "B" ] },
// the addresses that "getlist" marks not enabled (the comma-ended elements
// of `ip_filter`), each once, in stored order, the empty element left out.
// The configuration is read as for "getlist", with its 5006 answer.
T_STATUS Get_Blacklist(O_APP_CGI_AGENT& agent);

#endif  // RENDERER_GET_BLACKLIST_H_
