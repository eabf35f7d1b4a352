/*
 * Drives fault injection through strace. Record_File_Calls runs a request once, tracing only the
 * calls in kFileCalls, and turns each trace line into a T_FILE_CALL: each call name's calls are
 * numbered from 1 and given the errnos from Errors_For. Run_With_Fault reruns the request, tracing
 * only that one name, and asks strace to fail its nth call. The "(INJECTED)" marker in the trace
 * tells whether that call was reached. Both runs write their trace under the NAS root and delete
 * it afterwards. Directory_Flush and Fault_Name work on the recorded calls alone.
 */
#include "tests/fault_points.h"

#include <errno.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

namespace {

// The calls that touch files. strace names them as the kernel does, so a
// static program's stat is newfstatat, its open openat. Not close: Linux
// frees the descriptor even when close reports an error, while an injected
// failure would keep it open, a state no system can reach.
const char kFileCalls[] =
    "open,openat,read,write,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,"
    "stat,lstat,fstat,newfstatat,statx,access,faccessat,faccessat2,ftruncate,fchmod,fchown,"
    "mkdir,mkdirat,flock,getdents64";

// The text between the call's parentheses. (strace pads a short call:
// "fsync(3)        = 0".)
std::string Arguments_Of(const std::string& line) {
  // The last " = " is taken to be the result. The closing parenthesis is searched for only before
  // it, because a failed call's line ends in "(No such file or directory)". Example: "fsync(3)
  // = 0" gives "3". Malformed lines give an empty string.
  const size_t open = line.find('('), equals = line.rfind(" = ");
  const size_t close = equals == std::string::npos ? equals : line.rfind(')', equals);
  return open == std::string::npos || close == std::string::npos || close < open
             ? std::string()
             : line.substr(open + 1, close - open - 1);
}

// Whether a stat or access call names a path (rather than a descriptor
// alone, as newfstatat(3, "", ...) does): only then may it be denied.
bool Names_A_Path(const std::string& name, const std::string& line) {
  if (name == "stat" || name == "lstat" || name == "access") return true;
  if (name != "newfstatat" && name != "statx" && name != "faccessat" && name != "faccessat2")
    return false;
  // The descriptor-only form passes "" as its path, as in newfstatat(3, "", ...). Such calls get
  // no EACCES.
  return Arguments_Of(line).find("\"\"") == std::string::npos;
}

std::vector<int> Errors_For(const std::string& name, const std::string& line) {
  // Every call gets EIO. Opens add EMFILE. Calls that name a path add EACCES. Calls that can need
  // space add ENOSPC: opens with O_CREAT, writes, flushes, renames and mkdirs. Example:
  // openat(..., O_WRONLY|O_CREAT) gives EIO, EMFILE, EACCES and ENOSPC, while read(3, ...) gives
  // EIO alone.
  std::vector<int> errors = {EIO};
  const bool opens = name == "open" || name == "openat";
  const bool creates = opens && line.find("O_CREAT") != std::string::npos;
  if (opens) errors.push_back(EMFILE);
  if (opens || name.compare(0, 6, "rename") == 0 || name.compare(0, 6, "unlink") == 0 ||
      name.compare(0, 5, "mkdir") == 0 || Names_A_Path(name, line))
    errors.push_back(EACCES);
  if (creates || name == "write" || name == "fsync" || name == "fdatasync" ||
      name.compare(0, 6, "rename") == 0 || name.compare(0, 5, "mkdir") == 0)
    errors.push_back(ENOSPC);
  return errors;
}

// Returns an empty string when the file cannot be opened.
std::string Read_File(const std::string& path) {
  std::string text;
  if (FILE* in = fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    fclose(in);
  }
  return text;
}

T_CGI_RESULT Run_Traced(const T_FAKE_NAS& nas, const T_CGI_REQUEST& request,
                        const std::vector<std::string>& options, const std::string& trace) {
  T_CGI_REQUEST traced = request;
  // -qq quiets strace's own messages. -o sends the trace to a file, keeping it apart from the
  // program's standard error. signal=none keeps signal lines out of the trace.
  traced.m_vWrapper = {"strace", "-qq", "-o", trace, "-e", "signal=none"};
  traced.m_vWrapper.insert(traced.m_vWrapper.end(), options.begin(), options.end());
  return nas.Run_Cgi(traced);
}

}  // namespace

std::vector<T_FILE_CALL> Record_File_Calls(const T_FAKE_NAS& nas, const T_CGI_REQUEST& request) {
  const std::string trace = nas.Root() + "/fault-record.strace";
  // The program's answer is ignored: only the trace is used.
  Run_Traced(nas, request, {"-e", std::string("trace=") + kFileCalls}, trace);
  const std::string text = Read_File(trace);
  unlink(trace.c_str());
  std::vector<T_FILE_CALL> calls;
  std::map<std::string, int> seen;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Skips lines that do not begin with a call name, such as strace's "+++ exited" and "<...
    // resumed>" lines.
    const size_t paren = line.find('(');
    if (paren == std::string::npos || paren == 0 || !isalpha(static_cast<unsigned char>(line[0])))
      continue;
    T_FILE_CALL call;
    call.m_strName = line.substr(0, paren);
    // Per-name count: the third openat in the trace gets 3, the number that strace's when= takes
    // in the rerun.
    call.m_nNth = ++seen[call.m_strName];
    call.m_vErrors = Errors_For(call.m_strName, line);
    call.m_strLine = line;
    calls.push_back(call);
  }
  // An empty recording is taken to mean strace did not run.
  EXPECT_FALSE(calls.empty()) << "strace recorded no call: is it installed?";
  return calls;
}

T_FAULTED_RUN Run_With_Fault(const T_FAKE_NAS& nas, const T_CGI_REQUEST& request,
                             const T_FILE_CALL& call, int error) {
  const std::string trace = nas.Root() + "/fault-run.strace";
  T_FAULTED_RUN run;
  // For example, inject=openat:error=EIO:when=3 fails only the third openat of the run.
  // strerrorname_np gives the errno's symbolic name, which inject needs.
  run.m_cgiResult = Run_Traced(nas, request,
                            {"-e", "trace=" + call.m_strName, "-e",
                             "inject=" + call.m_strName + ":error=" + strerrorname_np(error) +
                                 ":when=" + std::to_string(call.m_nNth)},
                            trace);
  // The marker is absent when the run never made that call, for instance because it took another
  // path.
  run.m_bReached = Read_File(trace).find("(INJECTED)") != std::string::npos;
  unlink(trace.c_str());
  return run;
}

int Directory_Flush(const std::vector<T_FILE_CALL>& calls, const std::string& dir) {
  std::string fd;
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string& line = calls[i].m_strLine;
    // Only the first openat of exactly `dir` with O_DIRECTORY is taken. Its descriptor is the text
    // after the last " = ", so "= 5" gives "5". The first later fsync whose whole argument list is
    // that descriptor then yields its index.
    if (fd.empty() && calls[i].m_strName == "openat" &&
        line.find("\"" + dir + "\"") != std::string::npos &&
        line.find("O_DIRECTORY") != std::string::npos)
      fd = line.substr(line.rfind(" = ") + 3);
    else if (!fd.empty() && calls[i].m_strName == "fsync" && Arguments_Of(line) == fd)
      return static_cast<int>(i);
  }
  return -1;
}

std::string Fault_Name(const T_FILE_CALL& call, int error) {
  // The trace line is cut to 160 characters to keep failure messages short.
  return call.m_strName + "#" + std::to_string(call.m_nNth) + " with " + strerrorname_np(error) +
         " (" + call.m_strLine.substr(0, 160) + ")";
}
