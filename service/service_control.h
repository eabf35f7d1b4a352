// The "restart" and "check_volume" operations: reloading the media server
// through the app's control script, and telling whether the app's base
// directory lies on a read-only volume.
#ifndef SERVICE_SERVICE_CONTROL_H_
#define SERVICE_SERVICE_CONTROL_H_

#include "platform/nas/cgi_agent.h"
#include "response/status.h"

// Handler of "restart": first completes a change of the configuration
// that a killed or powered-off request left decided (5006 "Can't open
// configure files" when it cannot, and the script is not run); then
// success when the control script ran and exited 0, else 5034 "Restart
// server failed.".
T_STATUS Restart(O_APP_CGI_AGENT& agent);

// Handler of "check_volume": 5051 only when the check says read-only; any
// other result, an error included, answers success.
T_STATUS Check_Volume(O_APP_CGI_AGENT& agent);

#endif  // SERVICE_SERVICE_CONTROL_H_
