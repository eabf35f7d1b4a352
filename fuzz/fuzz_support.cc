#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <json-c/json.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string g_strRoot;
bool g_bInStep = false;
// What json_tokener_parse gave the step that runs.
std::vector<json_object*> g_vParsed;

// Thrown by exit inside a step, so the step's objects are destroyed as
// they unwind and the next input starts clean.
struct T_REQUEST_ENDED {};

int Remove_Entry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

void Remove_Root() {
  if (!g_strRoot.empty()) nftw(g_strRoot.c_str(), Remove_Entry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

// The program calls exit when a request fails and never releases its JSON
// objects, since its process ends right after. A target carries on with
// the next input instead, so these three are redirected to it
// (-Wl,--wrap=...): exit within a step ends only the step, an answer's
// object is released once printed, and JSON that a step parsed is
// released when the step ends the request before the code could.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (g_bInStep) throw T_REQUEST_ENDED();
  __real_exit(status);
}

extern "C" json_object* __real_json_tokener_parse(const char* text);
extern "C" json_object* __wrap_json_tokener_parse(const char* text) {
  json_object* parsed = __real_json_tokener_parse(text);
  if (g_bInStep && parsed) g_vParsed.push_back(parsed);
  return parsed;
}

// Print_Json(json_object*), by its linker name.
extern "C" void __real__Z10Print_JsonP11json_object(json_object* obj);
extern "C" void __wrap__Z10Print_JsonP11json_object(json_object* obj) {
  __real__Z10Print_JsonP11json_object(obj);
  json_object_put(obj);
}

std::vector<std::string> Input_Parts(const uint8_t* data, size_t size, size_t count) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string separator = FUZZ_PART_SEPARATOR;
  std::vector<std::string> parts;
  size_t pos = 0;
  while (parts.size() + 1 < count) {
    const size_t found = input.find(separator, pos);
    if (found == std::string::npos) break;
    parts.push_back(input.substr(pos, found - pos));
    pos = found + separator.size();
  }
  parts.push_back(input.substr(pos));
  parts.resize(count);
  return parts;
}

void Use_Fuzz_Nas() {
  if (!g_strRoot.empty()) return;
  struct stat st;
  const std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  std::string tmpl = base + "/tallowcast-fuzz-XXXXXX";
  if (!mkdtemp(&tmpl[0])) Property_Broken("cannot make the fake NAS root");
  g_strRoot = tmpl;
  setenv("NAS_ROOT", g_strRoot.c_str(), 1);
  atexit(Remove_Root);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0 || dup2(null_fd, 1) < 0) Property_Broken("cannot silence standard output");
  close(null_fd);
}

void Write_Nas_File(const char* nas_path, const std::string& content, unsigned mode) {
  const std::string path = g_strRoot + nas_path;
  for (size_t pos = g_strRoot.size() + 1; pos < path.size(); ++pos)
    if (path[pos] == '/') mkdir(path.substr(0, pos).c_str(), 0755);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
    Property_Broken("cannot write a file of the fake NAS");
  fchmod(fd, mode);
  close(fd);
}

bool Runs_To_Its_End(const std::function<void()>& step) {
  struct sigaction segv;
  sigaction(SIGSEGV, nullptr, &segv);
  g_vParsed.clear();
  g_bInStep = true;
  bool returned = true;
  try {
    step();
  } catch (const T_REQUEST_ENDED&) {
    returned = false;
    for (json_object* parsed : g_vParsed) json_object_put(parsed);
  }
  g_bInStep = false;
  sigaction(SIGSEGV, &segv, nullptr);
  return returned;
}

void Property_Broken(const char* what) {
  fprintf(stderr, "property broken: %s\n", what);
  abort();
}
