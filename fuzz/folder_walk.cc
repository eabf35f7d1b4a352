// The folder picker's walk ("browse"): a virtual path taken apart and
// walked down a fixed tree of shares, folders, the NAS's own folders, a
// file and links. Input: the path. A listing that succeeds names "/" or a
// clean absolute path, visible below the share and reached without passing
// through a link there, and lists at most 1,000 real, visible subfolders
// in byte order.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "settings/browse_folders.h"

namespace {

void Lay_Out_Tree() {
  static bool laid_out = false;
  if (laid_out) return;
  laid_out = true;
  Write_Nas_File(NAS_CONF_PATH,
                 "[Shares]\nMusic = /volume1/Music\nGone = /volume2/Gone\nLinked = /volume1/Linked\n"
                 "Bad = volume1/Music\nDots = /volume1/../etc\n");
  for (const char* file : {"/volume1/Music/Rock/Live/a.flac", "/volume1/Music/Jazz/.keep",
                           "/volume1/Music/@eaDir/x", "/volume1/Music/.hidden/x",
                           "/volume1/Music/cover.jpg"})
    Write_Nas_File(file, "");
  symlink("Rock", Nas_Path("/volume1/Music/Favourites").c_str());
  symlink("/", Nas_Path("/volume1/Music/Rock/Root").c_str());
  symlink("Music", Nas_Path("/volume1/Linked").c_str());
}

// Whether the NAS path is a directory and not a link.
bool Is_Real_Directory(const std::string& nas_path) {
  struct stat info;
  return lstat(Nas_Path(nas_path.c_str()).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Use_Fuzz_Nas();
  Lay_Out_Tree();
  T_FOLDER_LISTING listing;
  const std::string value(reinterpret_cast<const char*>(data), size);
  if (!List_Folders(value, listing).Ok()) return 0;
  const std::string& path = listing.m_strPath;
  if (path.empty() || path[0] != '/' || (path.size() > 1 && path.back() == '/') ||
      path.find("//") != std::string::npos || path.find("/./") != std::string::npos ||
      path.find("/../") != std::string::npos)
    Property_Broken("the listed path is not clean");
  if (listing.m_vFolders.size() > MAX_LISTED_FOLDERS) Property_Broken("too many folders");
  if (path == "/") return 0;
  // Below the share's directory every step is a real directory.
  const std::string share = path.substr(1, path.find('/', 1) - 1);
  const std::string dir = (share == "Linked" ? "/volume1/Music" : "/volume1/" + share) +
                          path.substr(1 + share.size());
  for (size_t at = dir.find('/', 9); at != std::string::npos; at = dir.find('/', at + 1))
    if (!Is_Real_Directory(dir.substr(0, at))) Property_Broken("the walk passed through a link");
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    if (path[at + 1] == '.' || path[at + 1] == '@') Property_Broken("a hidden folder was listed");
  if (!Is_Real_Directory(dir)) Property_Broken("a listed folder is no real directory");
  std::string_view previous;
  for (const std::string& name : listing.m_vFolders) {
    if (name.empty() || name[0] == '.' || name[0] == '@' || name <= previous)
      Property_Broken("a hidden name, or names out of order");
    if (!Is_Real_Directory(dir + "/" + name)) Property_Broken("a listed name is no real folder");
    previous = name;
  }
  return 0;
}
