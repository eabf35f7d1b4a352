#include "platform/fault_guard.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace {

// The live guard's line, which the handler reads; set before the handler
// is installed and cleared after it is gone.
const char* g_pszFaultLine = nullptr;
size_t g_nFaultLineSize = 0;

void Signal_Handler_SIGSEGV(int) {
  const char* next = g_pszFaultLine;
  size_t left = g_nFaultLineSize;
  while (left > 0) {
    const ssize_t written = write(STDOUT_FILENO, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    next += written;
    left -= static_cast<size_t>(written);
  }
  _exit(0);
}

}  // namespace

T_FAULT_GUARD::T_FAULT_GUARD(std::string line) : m_strLine(std::move(line)) {
  fflush(stdout);
  g_pszFaultLine = m_strLine.data();
  g_nFaultLineSize = m_strLine.size();
  struct sigaction action = {};
  action.sa_handler = Signal_Handler_SIGSEGV;
  sigemptyset(&action.sa_mask);
  // A fault in the handler itself then ends the process rather than
  // entering it again.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGSEGV, &action, &m_sigactionBefore);
}

T_FAULT_GUARD::~T_FAULT_GUARD() {
  sigaction(SIGSEGV, &m_sigactionBefore, nullptr);
  g_pszFaultLine = nullptr;
  g_nFaultLineSize = 0;
}
