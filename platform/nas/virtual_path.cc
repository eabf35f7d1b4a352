/*
 * Splits slash-separated virtual paths into non-empty parts, refusing control characters and dot
 * components. The first part is looked up in the [Shares] section of the NAS configuration file,
 * and the result is rebuilt from the share's parts and the remaining parts, with one slash before
 * each.
 */
#include "platform/nas/virtual_path.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/ini_file.h"
#include "platform/nas_path_values.h"

namespace {

const char kSharesSection[] = "Shares";

}  // namespace

bool Virtual_Path_Parts(std::string_view path, std::vector<std::string_view>& parts) {
  parts.clear();
  if (path.empty()) return true;
  if (path[0] != '/') return false;
  for (size_t pos = 0; pos < path.size();) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(pos, slash - pos);
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7f) return false;
    if (part == "." || part == "..") return false;
    if (!part.empty()) parts.push_back(part);
    pos = slash + 1;
  }
  return true;
}

int Get_Abs_Path_From_Virtual_Path(const char* virtual_path, char** abs_path) {
  if (!virtual_path || virtual_path[0] != '/') return -1;
  std::vector<std::string_view> parts;
  if (!Virtual_Path_Parts(virtual_path, parts) || parts.empty()) return -1;

  const std::optional<std::string> found =
      Get_Conf_File_Value(NAS_CONF_PATH, kSharesSection, std::string(parts[0]).c_str());
  if (!found) return -1;
  const std::string& share = *found;
  std::vector<std::string_view> share_parts;
  // The share's value must itself be absolute and split cleanly; "/" has no parts, so no share
  // maps to the root.
  if (share.empty() || share[0] != '/' || !Virtual_Path_Parts(share, share_parts) ||
      share_parts.empty())
    return -1;

  std::string result;
  for (std::string_view part : share_parts) (result += '/') += part;
  // Part 0 names the share, so it is skipped: "/Music/Live" with share "/volume1/Music" gives
  // "/volume1/Music/Live".
  for (size_t i = 1; i < parts.size(); ++i) (result += '/') += parts[i];
  char* copy = strdup(result.c_str());
  if (!copy) return -1;
  *abs_path = copy;
  return 0;
}
