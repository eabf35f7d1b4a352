/*
 * Shared helpers for the fuzz targets. Use_Fuzz_Nas makes a temporary root once per process,
 * exports it as NAS_ROOT and silences standard output. Write_Nas_File places files under that
 * root, so it must come after. The global g_root's destructor deletes the whole tree at normal
 * exit.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// nftw callback that ignores failures and returns 0, so the walk goes on over every entry.
int Remove_Entry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

// The fake NAS root, removed with everything in it when the process ends
// normally.
struct T_FUZZ_ROOT {
  std::string m_strPath;
  ~T_FUZZ_ROOT() {
    // FTW_DEPTH visits children before their directory, so each directory is empty when removed.
    // FTW_PHYS removes links rather than following them.
    if (!m_strPath.empty()) nftw(m_strPath.c_str(), Remove_Entry, 16, FTW_DEPTH | FTW_PHYS);
  }
};

T_FUZZ_ROOT g_root;

}  // namespace

std::vector<std::string> Input_Parts(const uint8_t* data, size_t size, size_t count) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string separator = FUZZ_PART_SEPARATOR;
  std::vector<std::string> parts;
  size_t pos = 0;
  // Splitting stops after count-1 parts. With count 2, "a\n~~~~\nb\n~~~~\nc" gives "a" and
  // "b\n~~~~\nc".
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
  if (!g_root.m_strPath.empty()) return;
  struct stat st;
  const std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  std::string tmpl = base + "/tallowcast-fuzz-XXXXXX";
  if (!mkdtemp(&tmpl[0])) Property_Broken("cannot make the fake NAS root");
  g_root.m_strPath = tmpl;
  setenv("NAS_ROOT", g_root.m_strPath.c_str(), 1);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0 || dup2(null_fd, 1) < 0) Property_Broken("cannot silence standard output");
  close(null_fd);
}

void Write_Nas_File(const char* nas_path, const std::string& content, unsigned mode) {
  const std::string path = g_root.m_strPath + nas_path;
  // Creates each intermediate directory after the root. Failures such as an existing directory are
  // ignored.
  for (size_t pos = g_root.m_strPath.size() + 1; pos < path.size(); ++pos)
    if (path[pos] == '/') mkdir(path.substr(0, pos).c_str(), 0755);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
    Property_Broken("cannot write a file of the fake NAS");
  // open's mode is reduced by the umask and ignored for an existing file, so fchmod sets it
  // exactly.
  fchmod(fd, mode);
  close(fd);
}

void Property_Broken(const char* what) {
  fprintf(stderr, "property broken: %s\n", what);
  abort();
}
