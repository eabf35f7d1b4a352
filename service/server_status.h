// The "serverstatus" operation: whether the media server runs, since when,
// and whether it takes connections on its port, so that the settings page
// can tell when a restart has taken effect.
#ifndef SERVICE_SERVER_STATUS_H_
#define SERVICE_SERVER_STATUS_H_

#include "platform/nas/cgi_agent.h"
#include "response/status.h"

// How long the port is given to accept a connection.
const int SERVER_ANSWER_MS = 200;

// Handler of "serverstatus", a reading operation: `{ "success": true,
// "running": true, "since": 1714557600, "port": 8200, "answers": true }`.
// `running`: a process runs the media server's kvx.jar (the Java runtime's
// arguments `-jar` and the jar's path, under the system root), as the
// control script starts it; `since`: when the newest such process started,
// in seconds since the epoch, 0 when none runs; `port`: KVX.conf's
// http_port, or the media server's default 8200 when it has none that is
// a port (a whole decimal number from 1 to 65535); `answers`: a TCP
// connection to 127.0.0.1 on that port was accepted within
// SERVER_ANSWER_MS. The configuration is read as every reader reads it
// (its 5006 answer when it cannot be).
T_STATUS Server_Status(O_APP_CGI_AGENT& agent);

#endif  // SERVICE_SERVER_STATUS_H_
