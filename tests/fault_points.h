// Fault injection into a request of the real program, one file-system
// call at a time, as the most careful file writers are tested: the
// request is recorded once with strace, then run again for each of its
// file calls with that one call failed (strace -e inject), with EIO and
// with each other errno that the call can meet (EMFILE, ENOSPC, EACCES).
// The program is deterministic, so the calls before the failed one are
// the recorded ones: the nth call of a name in the recording is the nth
// in the run. strace must be installed (scripts/lib/packages.sh); the
// program must run natively.
#ifndef TESTS_FAULT_POINTS_H_
#define TESTS_FAULT_POINTS_H_

#include <string>
#include <vector>

#include "tests/fake_nas.h"

// One file call of a recorded request, and how it may fail.
struct T_FILE_CALL {
  std::string m_strName;       // the system call, as strace names it
  int m_nNth = 0;              // which call of that name in the request, from 1
  std::vector<int> m_vErrors;  // the errnos it is failed with, EIO first
  std::string m_strLine;       // as strace recorded it
};

// A run of a request with one call failed.
struct T_FAULTED_RUN {
  T_CGI_RESULT m_cgiResult;
  bool m_bReached = false;  // the failed call was made
};

// The file calls of `request` (open, read, write, stat, flush, rename,
// unlink and the like) when run from the NAS as it is now, in their order.
// The request runs once, so the caller lays the NAS out again afterwards.
std::vector<T_FILE_CALL> Record_File_Calls(const T_FAKE_NAS& nas, const T_CGI_REQUEST& request);

// Runs `request` with `call` failed with `error`.
T_FAULTED_RUN Run_With_Fault(const T_FAKE_NAS& nas, const T_CGI_REQUEST& request,
                             const T_FILE_CALL& call, int error);

// The index in `calls` of the flush of the directory `dir` that follows its
// opening (the first such), or -1: the moment a change of several files
// is decided.
int Directory_Flush(const std::vector<T_FILE_CALL>& calls, const std::string& dir);

// "openat#3 with EMFILE": a fault point, for messages.
std::string Fault_Name(const T_FILE_CALL& call, int error);

#endif  // TESTS_FAULT_POINTS_H_
