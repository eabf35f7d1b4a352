#include "settings/browse_folders.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/nas/virtual_path.h"
#include "platform/nas_files.h"
#include "platform/nas_folders.h"
#include "response/json_writer.h"
#include "response/response.h"
#include "text/utf8.h"

namespace {

// The first MAX_LISTED_FOLDERS names in byte order of those offered, kept
// in a heap whose top is the last of them, so a large folder costs a
// bounded heap step per entry and no more memory than the names kept.
class T_FIRST_NAMES {
 public:
  void Offer(std::string_view name) {
    ++m_cOffered;
    if (m_vHeap.size() == MAX_LISTED_FOLDERS) {
      if (name >= m_vHeap.front()) return;
      std::pop_heap(m_vHeap.begin(), m_vHeap.end());
      m_vHeap.back() = name;
    } else {
      m_vHeap.emplace_back(name);
    }
    std::push_heap(m_vHeap.begin(), m_vHeap.end());
  }
  // Whether `name`, were it a folder, could change the listing: it would
  // be kept, or it is the one that tells there are more. A name that
  // cannot is not worth a look at its type.
  bool Could_Take(std::string_view name) const {
    return m_vHeap.size() < MAX_LISTED_FOLDERS || name < m_vHeap.front() || !More();
  }
  bool More() const { return m_cOffered > MAX_LISTED_FOLDERS; }
  std::vector<std::string> Sorted() {
    std::sort_heap(m_vHeap.begin(), m_vHeap.end());
    return std::move(m_vHeap);
  }

 private:
  std::vector<std::string> m_vHeap;
  size_t m_cOffered = 0;
};

// The NAS's own folders (@eaDir and the like) and hidden ones.
bool Is_Shown(std::string_view name) { return name[0] != '.' && name[0] != '@'; }

// The share's directory, as the path conversion of "set" finds it.
bool Share_Dir(std::string_view share, std::string& dir) {
  char* abs = nullptr;
  if (Get_Abs_Path_From_Virtual_Path(("/" + std::string(share)).c_str(), &abs) != 0) return false;
  dir = abs;
  free(abs);
  return true;
}

}  // namespace

T_STATUS List_Folders(std::string_view value, T_FOLDER_LISTING& listing) {
  std::vector<std::string_view> parts;
  if (!Is_Plain_Text(value) || !Virtual_Path_Parts(value, parts))
    return T_STATUS::Error(ERROR_BAD_PARAM);
  listing = T_FOLDER_LISTING();
  listing.m_strPath = "/";
  if (parts.empty()) {
    std::string dir;
    For_Each_Share_Name([&listing, &dir](std::string_view share) {
      // A name holding "/" could never be opened by its path.
      if (share.find('/') != std::string_view::npos || !Share_Dir(share, dir) ||
          !Is_Directory(dir.c_str()))
        return true;
      if (listing.m_vFolders.size() == MAX_LISTED_FOLDERS) {
        listing.m_bMore = true;
        return false;
      }
      listing.m_vFolders.emplace_back(share);
      return true;
    });
    return T_STATUS();
  }
  const std::vector<std::string_view> below(parts.begin() + 1, parts.end());
  // What is not listed cannot be browsed either.
  for (std::string_view part : below)
    if (!Is_Shown(part)) return T_STATUS::Error(ERROR_NO_FOLDER);
  std::string dir;
  T_FIRST_NAMES first;
  if (!Share_Dir(parts[0], dir) ||
      !List_Subfolders(
          dir.c_str(), below,
          [&first](std::string_view name) { return Is_Shown(name) && first.Could_Take(name); },
          [&first](std::string_view name) { first.Offer(name); }))
    return T_STATUS::Error(ERROR_NO_FOLDER);
  for (std::string_view part : parts) listing.m_strPath.append(part).push_back('/');
  listing.m_strPath.pop_back();
  listing.m_vFolders = first.Sorted();
  listing.m_bMore = first.More();
  return T_STATUS();
}

T_STATUS Browse_Folders(O_APP_CGI_AGENT& agent) {
  const char* param = agent.Get_Param("value");
  T_FOLDER_LISTING listing;
  const T_STATUS status = List_Folders(param ? param : "", listing);
  if (!status.Ok()) return status;
  T_JSON_STREAM out;
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, true);
  Json_Key(out, "path");
  Json_String(out, listing.m_strPath);
  Json_Key(out, "folders");
  Json_Begin(out, '[');
  for (const std::string& name : listing.m_vFolders) Json_String(out, name);
  Json_End(out, ']');
  Json_Key(out, "more");
  Json_Bool(out, listing.m_bMore);
  Json_End(out, '}');
  return T_STATUS::Answered();
}
