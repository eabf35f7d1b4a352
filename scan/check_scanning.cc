/*
 * Answers "checkscanning": it probes for a running scanner, then reads KVX.conf's settings and DB
 * info and prints the scan state itself. A failure in either step returns that step's error
 * status.
 */
#include "scan/check_scanning.h"

#include "conf/kvx_conf.h"
#include "conf/shown_values.h"
#include "scan/scanner_probe.h"

T_STATUS Check_Scanning(O_APP_CGI_AGENT& /*agent*/) {
  bool running = false;
  T_STATUS status = Is_Scanner_Running(running);
  if (!status.Ok()) return status;
  T_SETTINGS settings;
  T_DBINFO dbinfo;
  status = Walk_Kvx_Conf(settings, nullptr, dbinfo);
  if (!status.Ok()) return status;
  Print_Scan_State(running, settings, dbinfo);
  return T_STATUS::Answered();
}
