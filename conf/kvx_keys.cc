/*
 * Reads a setting without adding its key, answering one static empty string when absent.
 */
#include "conf/kvx_keys.h"

const std::string& Setting_Value(const T_SETTINGS& settings, const char* key) {
  static const std::string kAbsent;
  const T_SETTINGS::const_iterator it = settings.find(key);
  return it == settings.end() ? kAbsent : it->second;
}
