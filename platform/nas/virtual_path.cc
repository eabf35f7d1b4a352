// Folder paths as the NAS user sees them ("/Music/Live") turned into the
// absolute paths of the shares' volumes ("/volume1/Music/Live").
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nas_files.h"
#include "platform/nas_paths.h"
#include "platform/nas_system.h"

namespace {

const char kSharesSection[] = "Shares";

// Splits at "/" with empty components dropped. False for a control
// character or a "." or ".." component. Each part is copied once, whole:
// a browse of the share list splits a path for every share.
bool Split_Components(const char* path, std::vector<std::string>& parts) {
  const std::string_view text(path);
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find('/', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(pos, end - pos);
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7f) return false;
    if (part == "." || part == "..") return false;
    if (!part.empty()) parts.emplace_back(part);
    pos = end + 1;
  }
  return true;
}

}  // namespace

int Get_Abs_Path_From_Virtual_Path(const char* virtual_path, char** abs_path) {
  if (!virtual_path || virtual_path[0] != '/') return -1;
  std::vector<std::string> parts;
  if (!Split_Components(virtual_path, parts) || parts.empty()) return -1;

  const std::optional<std::string> found =
      Get_Conf_File_Value(NAS_CONF_PATH, kSharesSection, parts[0].c_str());
  if (!found) return -1;
  const std::string& share = *found;
  std::vector<std::string> share_parts;
  if (share.empty() || share[0] != '/' || !Split_Components(share.c_str(), share_parts) ||
      share_parts.empty())
    return -1;

  std::string result;
  for (const std::string& part : share_parts) result += "/" + part;
  for (size_t i = 1; i < parts.size(); ++i) result += "/" + parts[i];
  char* copy = strdup(result.c_str());
  if (!copy) return -1;
  *abs_path = copy;
  return 0;
}
