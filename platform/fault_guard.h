// A last resort for a memory fault: while a T_FAULT_GUARD lives, a SIGSEGV
// writes a line prepared beforehand to standard output and ends the
// process with status 0, so that the request still gets one answer. The
// handler makes async-signal-safe calls only (write(2), _exit(2)): it
// runs in the middle of whatever the fault interrupted, an allocation or
// a stdio call among them.
#ifndef PLATFORM_FAULT_GUARD_H_
#define PLATFORM_FAULT_GUARD_H_

#include <signal.h>

#include <string>

class T_FAULT_GUARD {
 public:
  // Flushes standard output, so that what the process wrote before
  // precedes `line` (which holds the answer's header when that has not
  // left yet: response.h, Answer_Line), and installs the handler. REQUIRES: no
  // other guard lives; nothing writes to standard output through stdio
  // while this one does (its buffer would be lost, or follow `line`).
  explicit T_FAULT_GUARD(std::string line);
  // Puts back the handling of SIGSEGV that it found.
  ~T_FAULT_GUARD();
  T_FAULT_GUARD(const T_FAULT_GUARD&) = delete;
  T_FAULT_GUARD& operator=(const T_FAULT_GUARD&) = delete;

 private:
  std::string m_strLine;
  struct sigaction m_sigactionBefore;
};

#endif  // PLATFORM_FAULT_GUARD_H_
