/*
 * An atoi-style parse clamped to int, two display-format lookups in the NAS configuration, and a
 * path trim, for the pages that show settings.
 */
#include "settings/shown_values.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "platform/nas_paths.h"
#include "platform/nas_system.h"

namespace {

int Basic_Format(const char* key) {
  int value = 0;
  // A read that fails leaves value at 0, and that 0 is what the caller gets.
  Get_Conf_File_Int32_Value(NAS_CONF_PATH, "Basic", key, &value);
  return value;
}

}  // namespace

int Time_Value(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size() && isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  // The cap is one past INT_MAX, so "-2147483648" still reaches INT_MIN once negated, while
  // positive values clamp to INT_MAX.
  const int64_t cap = static_cast<int64_t>(INT_MAX) + 1;
  int64_t value = 0;
  for (; pos < text.size() && isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > cap) value = cap;
  }
  if (negative) return static_cast<int>(-value);
  return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

int Date_Format() { return Basic_Format("DateFormat"); }

int Time_Format() { return Basic_Format("TimeFormat"); }

std::string_view Shown_Path(std::string_view path) {
  // The search starts at index 1 to skip a leading slash: "/share/Music" shows as "/Music".
  const size_t slash = path.find('/', 1);
  return slash == std::string_view::npos ? path : path.substr(slash);
}
