// Whether the library scanner runs: a process whose command line holds the
// scanner's class name, as "/bin/ps aux" lists the processes.
#ifndef SCAN_SCANNER_PROBE_H_
#define SCAN_SCANNER_PROBE_H_

// The Java class of the library scanner, which the probe looks for.
#define SCANNER_CLASS "velmora.kvx.plugin.tag.CRootFolderListener"

// Runs the three stages of the probe one after the other and returns true
// when the last one found a line. A stage that cannot be started or waited
// for answers 5035 and ends the process.
bool Is_Scanner_Running();

#endif  // SCAN_SCANNER_PROBE_H_
