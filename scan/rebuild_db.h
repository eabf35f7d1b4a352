// The "scan" operation: starts a rebuild of the media library in a process
// that outlives the request, unless a scanner already runs.
#ifndef SCAN_REBUILD_DB_H_
#define SCAN_REBUILD_DB_H_

#include "platform/nas/cgi_agent.h"
#include "response/status.h"

// Handler of "scan". With a scanner running: the scanning line. Otherwise
// takes the sample.db lock (held elsewhere: 5008 "Building Database..."),
// starts a detached child (none: 5035 "fork failed."), stamps the start
// time into DBINFO, whose old content stays when that fails (a FIFO there,
// a full volume: 5006, and the child ends), lets the child run the scanner
// with the lock kept, and answers with the "get" object.
T_STATUS Rebuild_DB(O_APP_CGI_AGENT& agent);

#endif  // SCAN_REBUILD_DB_H_
