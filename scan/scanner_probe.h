// Whether the library scanner runs: a process whose command line holds the
// scanner's class name (SCANNER_CLASS, conf/app_paths.h), as "/bin/ps aux"
// lists the processes.
#ifndef SCAN_SCANNER_PROBE_H_
#define SCAN_SCANNER_PROBE_H_

#include "response/status.h"

// Runs the three stages of the probe one after the other and sets
// `running` when the last one found a line. A stage that cannot be started
// or waited for fails with 5035 and the call's figures in the message.
T_STATUS Is_Scanner_Running(bool& running);

#endif  // SCAN_SCANNER_PROBE_H_
