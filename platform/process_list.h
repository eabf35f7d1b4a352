// The machine's processes as the kernel lists them in /proc, which is the
// machine's own and not under the system root (like /bin/ps): which runs a
// given command line, and since when.
#ifndef PLATFORM_PROCESS_LIST_H_
#define PLATFORM_PROCESS_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

// Whether a process runs (a zombie does not) whose arguments hold
// `arguments` one after the other, each whole; `since` then gets the start
// time of the one that started last, in seconds since the epoch. Processes
// that this user may not look at (a /proc mounted with hidepid) are not
// seen. REQUIRES: `arguments` not empty.
bool Find_Newest_Process(const std::vector<std::string>& arguments, int64_t& since);

#endif  // PLATFORM_PROCESS_LIST_H_
