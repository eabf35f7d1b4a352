/*
 * Converts a configuration entry, found through Get_Conf_File_Value, to an int, and stores it only
 * when the conversion succeeds.
 */
#include "platform/nas/conf_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ini_file.h"

int Get_Conf_File_Int32_Value(const char* file, const char* section, const char* key,
                              int* value) {
  const std::optional<std::string> found = Get_Conf_File_Value(file, section, key);
  if (!found || found->empty()) return -1;
  const std::string& text = *found;
  char* end = nullptr;
  errno = 0;
  long long parsed = strtoll(text.c_str(), &end, 10);
  // The whole text must convert: "12abc" leaves end at 'a', and "3000000000" exceeds INT_MAX, so
  // both fail.
  if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX) return -1;
  *value = static_cast<int>(parsed);
  return 0;
}
