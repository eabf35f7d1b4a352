/*
 * Lists the share names in the [Shares] section of the NAS configuration, and the subfolders of a
 * path inside one share. For_Each_Share_Name keeps a set of the keys it has seen, so a repeated
 * key reaches the callback only once, and it stops calling once the callback returns false.
 * List_Subfolders starts at the share's directory and steps down through `parts`, opening each one
 * relative to the descriptor of the last. It then reads the final directory as a stream and passes
 * each entry through `wanted` before testing its type.
 */
#include "platform/nas_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_set>

#include "platform/ini_file.h"
#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "platform/system_env.h"

namespace {

const char kSharesSection[] = "Shares";

// Closes the descriptor it holds when it goes.
struct T_FD {
  int m_nFd = -1;
  ~T_FD() {
    if (m_nFd >= 0) close(m_nFd);
  }
};

// DT_DIR is a folder. Any other known type, DT_LNK included, is not. Only DT_UNKNOWN costs an
// fstatat, and AT_SYMLINK_NOFOLLOW makes it report a link as a link, which S_ISDIR then refuses.
bool Is_Real_Folder(int dir_fd, const struct dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN) return false;
  // Some file systems leave the type to a look of its own.
  struct stat info;
  return System_Env().Stat_At(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(info.st_mode);
}

}  // namespace

void For_Each_Share_Name(const std::function<bool(std::string_view name)>& each) {
  std::unordered_set<std::string_view> seen;
  // Once false, the visitor still runs through the rest of the section, but `each` is not called
  // again.
  bool go_on = true;
  Visit_Conf_File_Section(NAS_CONF_PATH, kSharesSection,
                          [&](std::string_view key, std::string_view) {
                            if (go_on && seen.insert(key).second) go_on = each(key);
                          });
}

bool List_Subfolders(const char* share_dir, const std::vector<std::string_view>& parts,
                     const std::function<bool(std::string_view)>& wanted,
                     const std::function<void(std::string_view)>& each) {
  T_FD dir;
  // The share's own directory is opened through links; only the steps below it use O_NOFOLLOW.
  dir.m_nFd = open(Nas_Path(share_dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::string_view part : parts) {
    if (dir.m_nFd < 0) return false;
    const int next = openat(dir.m_nFd, std::string(part).c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The next descriptor replaces the last whether or not openat worked; a failed step leaves -1,
    // which the next turn or the check after the loop turns into false.
    close(dir.m_nFd);
    dir.m_nFd = next;
  }
  if (dir.m_nFd < 0) return false;
  DIR* stream = fdopendir(dir.m_nFd);
  if (!stream) return false;
  dir.m_nFd = -1;  // the stream closes it now
  // Used for the fstatat of DT_UNKNOWN entries, so the name is looked up in this same directory.
  const int fd = dirfd(stream);
  while (const struct dirent* entry = System_Env().Read_Dir(stream)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // `wanted` is asked first, so a name that is not wanted never costs an fstatat.
    if (wanted(name) && Is_Real_Folder(fd, *entry)) each(name);
  }
  closedir(stream);
  return true;
}
