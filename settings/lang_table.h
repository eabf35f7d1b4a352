// Language codes: the NAS web interface's codes (TEV, such as "en-US")
// against the media server's own (KVX, such as "en") stored in KVX.conf.
// The rows come from web/languages.json, the list the page offers too
// (fields `nas` and `kvx`); the build compiles them in.
#ifndef SETTINGS_LANG_TABLE_H_
#define SETTINGS_LANG_TABLE_H_

#include <string>

#include "settings/lang_table_rows.h"

class T_Lang_Table {
 public:
  // Replace `code` in place by the other column's code of the row whose
  // code equals it exactly; leave it unchanged when no row does.
  static std::string& KVX_From_TEV(std::string& code);
  static std::string& TEV_From_KVX(std::string& code);

  static constexpr int m_cLangs = LANG_TABLE_SIZE;
  static const std::string m_strTEV[m_cLangs];
  static const std::string m_strKVX[m_cLangs];

  T_Lang_Table() = delete;
};

#endif  // SETTINGS_LANG_TABLE_H_
