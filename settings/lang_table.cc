/*
 * Two parallel arrays hold the compiled rows. Translate scans one column linearly and replaces the
 * code with the other column's entry in the same row.
 */
#include "settings/lang_table.h"

namespace {

std::string& Translate(std::string& code, const std::string (&from)[T_Lang_Table::m_cLangs],
                       const std::string (&to)[T_Lang_Table::m_cLangs]) {
  for (int i = 0; i < T_Lang_Table::m_cLangs; ++i) {
    if (from[i] == code) {
      code = to[i];
      // The first equal row wins, so a code that appears twice maps through its earliest row.
      break;
    }
  }
  return code;
}

}  // namespace

const std::string T_Lang_Table::m_strTEV[m_cLangs] = {LANG_TABLE_TEV};

const std::string T_Lang_Table::m_strKVX[m_cLangs] = {LANG_TABLE_KVX};

std::string& T_Lang_Table::KVX_From_TEV(std::string& code) {
  return Translate(code, m_strTEV, m_strKVX);
}

std::string& T_Lang_Table::TEV_From_KVX(std::string& code) {
  return Translate(code, m_strKVX, m_strTEV);
}
