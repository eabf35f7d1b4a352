// The last resort for a memory fault in `set`: the shipped program still
// answers the 5301 line with status 0, and the checked build, which the
// tests run, lets the sanitizer report the fault instead of hiding it. The
// fault is planted by a build made for these tests alone
// (tallowcast_fault.cgi and tallowcast_fault_checked.cgi, CMakeLists.txt).
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/fault_guard.h"
#include "response/response.h"
#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

// Builds a form POST that reaches the `set` operation, the operation the fault builds fault in. It
// is run by the program named in `program` rather than by the request's default checked build.
T_CGI_REQUEST Set_Request(const char* program) {
  T_CGI_REQUEST request;
  request.m_pszProgram = program;
  request.m_strMethod = "POST";
  request.m_strBody = "act=set&name=New";
  return request;
}

}  // namespace

TEST(FaultGuard, FaultWritesThePreparedLineAfterWhatCameBefore) {
  // The guard ends the process itself, so it runs in a forked child. Exit status 0 and output that
  // stops at the prepared line show two things: the handler wrote that line after the header
  // already printed, and the process ended before the `fputs` that follows `raise` could run.
  const T_CHILD_RESULT child = Run_In_Child([] {
    fputs(CGI_HEADER, stdout);
    // The answer line is built before the fault, so the handler has only to write it.
    const T_FAULT_GUARD guard(Answer_Line(T_STATUS::Error(ERROR_BAD_REQUEST)));
    raise(SIGSEGV);
    fputs("went on after the fault\n", stdout);
  });
  EXPECT_EQ(0, child.m_nExitStatus);
  EXPECT_EQ(std::string(CGI_HEADER) + BAD_REQUEST_LINE, child.m_strOutput);
}

// Prints two flags, "1 1" when both hold: the guard put in its own SIGSEGV handler while it lived,
// and it put back both the handler and the flags it found once its scope closed.
TEST(FaultGuard, PutsBackTheHandlingItFound) {
  const T_CHILD_RESULT child = Run_In_Child([] {
    struct sigaction before = {}, during = {}, after = {};
    sigaction(SIGSEGV, nullptr, &before);
    {
      const T_FAULT_GUARD guard("line\n");
      sigaction(SIGSEGV, nullptr, &during);
    }
    sigaction(SIGSEGV, nullptr, &after);
    printf("%d %d", during.sa_handler != before.sa_handler,
           after.sa_handler == before.sa_handler && after.sa_flags == before.sa_flags);
  });
  EXPECT_EQ(0, child.m_nExitStatus);
  EXPECT_EQ("1 1", child.m_strOutput);
}

TEST(FaultGuard, ShippedProgramAnswers5301ForAFaultInSet) {
  T_FAKE_NAS nas;
  Install_Conf(nas, "ip_filter = 10.0.0.1,\nserver_name = Den\nfolders = /volume1/Music,",
               "Music\n");
  const std::string before = Conf_Snapshot(nas);
  // The ip_filter entry is in the configuration so that the faulted `set` has more to rewrite.
  const T_CGI_RESULT result = nas.Run_Cgi(Set_Request(TALLOWCAST_FAULT_CGI));
  EXPECT_EQ(0, result.m_nExitStatus);
  EXPECT_EQ(CGI_HEADER, result.m_strHeader);
  EXPECT_EQ(BAD_REQUEST_LINE, result.m_strBody);
  // An unchanged snapshot shows that the fault struck before `set` changed any configuration file.
  EXPECT_EQ(before, Conf_Snapshot(nas));
}

TEST(FaultGuard, CheckedProgramLetsTheSanitizerReportAFaultInSet) {
#ifndef TALLOWCAST_FAULT_CHECKED_CGI
  GTEST_SKIP() << "a build for another CPU runs no checked program";
#else
  T_FAKE_NAS nas;
  Install_Conf(nas, "server_name = Den\nfolders = /volume1/Music,", "Music\n");
  T_CGI_REQUEST request = Set_Request(TALLOWCAST_FAULT_CHECKED_CGI);
  // With the report expected, the sanitizer's output lands in m_strReport instead of failing the
  // test. The sanitizer's own exit status and an empty body show that the guard left the fault to
  // the sanitizer and wrote no answer line.
  request.m_bReportExpected = true;
  const T_CGI_RESULT result = nas.Run_Cgi(request);
  EXPECT_EQ(kSanitizerExitCode, result.m_nExitStatus);
  EXPECT_EQ("", result.m_strBody);
  const std::string& report = result.m_strReport;
  EXPECT_NE(std::string::npos, report.find("AddressSanitizer: SEGV on unknown address")) << report;
  // The guarded function's name in the report's stack shows that the fault came from inside `set`.
  EXPECT_NE(std::string::npos, report.find("Set_Setting_Guarded")) << report;
#endif
}
