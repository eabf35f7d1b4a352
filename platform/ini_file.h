// Lookups in INI-style files ("[Section]" lines, "key = value" lines with
// the blanks around both trimmed, comment lines starting with "#" or ";"),
// as the NAS keeps /etc/nas.conf: ours, by value, beside the NAS's own
// lookup (platform/nas/conf_file.h), and the request's memo of the files
// read.
#ifndef PLATFORM_INI_FILE_H_
#define PLATFORM_INI_FILE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// While one lives, an INI file that the lookups below (and the NAS's,
// which are made of them) read is read once, at its first lookup, and a
// section's keys are indexed at the first lookup in it; later lookups
// answer from that reading. A request holds one for its whole life, so
// /etc/nas.conf is read once however often it is asked, and a lookup per
// share costs no walk of the file. Without one, each lookup reads the
// file again. One made while another lives leaves that one in use.
class T_CONF_FILE_MEMO {
 public:
  T_CONF_FILE_MEMO();
  ~T_CONF_FILE_MEMO();
  T_CONF_FILE_MEMO(const T_CONF_FILE_MEMO&) = delete;
  T_CONF_FILE_MEMO& operator=(const T_CONF_FILE_MEMO&) = delete;

  struct T_FILES;

 private:
  std::unique_ptr<T_FILES> m_pFiles;  // null when another memo is in use
};

// The text of `key` in [section] of an INI file, or nothing when it is
// absent: the first entry of the key wins.
std::optional<std::string> Get_Conf_File_Value(const char* file, const char* section,
                                               const char* key);

// Calls `visit` with the key and value of each entry of [section] of an
// INI file read as Get_Conf_File_Value reads them, in file order (a key
// given twice: both), as views valid during the call. False when the file
// cannot be read.
bool Visit_Conf_File_Section(const char* file, const char* section,
                             const std::function<void(std::string_view key,
                                                      std::string_view value)>& visit);

#endif  // PLATFORM_INI_FILE_H_
