// The lookups in /etc/nas.conf: a key of a section, and a share's path for
// a folder path as the user sees it. Input: the file, the section, the key
// and the folder path, separated by FUZZ_PART_SEPARATOR lines. A value
// found stands on one line without blanks at its ends; a converted path is
// absolute and clean: no empty, "." or ".." component, no trailing slash,
// no control character. A request's memo of the file answers each lookup
// as a fresh reading does.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/ini_file.h"
#include "platform/nas/conf_file.h"
#include "platform/nas/virtual_path.h"
#include "platform/nas_files.h"
#include "platform/nas_path_values.h"

namespace {

bool Is_Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool Is_Clean_Absolute_Path(const std::string& path) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7F) return false;
  size_t pos = 1;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(pos, slash - pos);
    if (part.empty() || part == "." || part == "..") return false;
    pos = slash + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Use_Fuzz_Nas();
  const std::vector<std::string> parts = Input_Parts(data, size, 4);
  Write_Nas_File(NAS_CONF_PATH, parts[0]);

  const std::optional<std::string> found =
      Get_Conf_File_Value(NAS_CONF_PATH, parts[1].c_str(), parts[2].c_str());
  const std::string value = found.value_or("");
  if (found && (value.find('\n') != std::string::npos ||
       (!value.empty() && (Is_Blank(value.front()) || Is_Blank(value.back())))))
    Property_Broken("a value found spans lines or keeps blanks at its ends");
  int number = 0;
  Get_Conf_File_Int32_Value(NAS_CONF_PATH, parts[1].c_str(), parts[2].c_str(), &number);

  char* path = nullptr;
  const int converted = Get_Abs_Path_From_Virtual_Path(parts[3].c_str(), &path);
  if (converted == 0 && (!path || !Is_Clean_Absolute_Path(path)))
    Property_Broken("a converted path is not clean");

  T_CONF_FILE_MEMO memo;
  for (int round = 0; round < 2; ++round) {
    if (Get_Conf_File_Value(NAS_CONF_PATH, parts[1].c_str(), parts[2].c_str()) != found)
      Property_Broken("the memo's value differs from the file's");
    char* memo_path = nullptr;
    if (Get_Abs_Path_From_Virtual_Path(parts[3].c_str(), &memo_path) != converted ||
        (converted == 0 && std::string(memo_path) != path))
      Property_Broken("the memo's path differs from the file's");
    free(memo_path);
  }
  free(path);
  return 0;
}
