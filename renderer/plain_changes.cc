#include "renderer/plain_changes.h"

namespace {

// A cursor over the text; every reader returns false at anything outside
// the plain form.
struct T_CURSOR {
  std::string_view m_svText;
  size_t m_nPos = 0;

  void Skip_Space() {
    while (m_nPos < m_svText.size()) {
      const char c = m_svText[m_nPos];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++m_nPos;
    }
  }

  // The next token is `c`: consumed, with the white space before it.
  bool Take(char c) {
    Skip_Space();
    if (m_nPos >= m_svText.size() || m_svText[m_nPos] != c) return false;
    ++m_nPos;
    return true;
  }

  bool Take_Word(std::string_view word) {
    Skip_Space();
    if (m_svText.substr(m_nPos, word.size()) != word) return false;
    m_nPos += word.size();
    return true;
  }

  // A string of printable ASCII other than quote, backslash and comma:
  // nothing to unescape, and nothing any check of an address refuses.
  bool Take_String(std::string_view& text) {
    if (!Take('"')) return false;
    const size_t start = m_nPos;
    for (; m_nPos < m_svText.size(); ++m_nPos) {
      const char c = m_svText[m_nPos];
      if (c == '"') break;
      if (c < 0x20 || c > 0x7E || c == '\\' || c == ',') return false;
    }
    if (m_nPos >= m_svText.size()) return false;
    text = m_svText.substr(start, m_nPos++ - start);
    return true;
  }

  bool Take_Change(T_BLACKLIST_CHANGE& change) {
    if (!Take('{')) return false;
    bool has_ip = false, has_enable = false;
    change.m_bEnable = false;
    do {
      std::string_view key;
      if (!Take_String(key) || !Take(':')) return false;
      if (key == "ip" && !has_ip) {
        has_ip = Take_String(change.m_svAddress);
        if (!has_ip) return false;
      } else if (key == "enable" && !has_enable) {
        has_enable = true;
        if (Take_Word("true"))
          change.m_bEnable = true;
        else if (!Take_Word("false"))
          return false;
      } else {
        return false;
      }
    } while (Take(','));
    return has_ip && Take('}');
  }
};

}  // namespace

bool Parse_Plain_Changes(std::string_view text, std::vector<T_BLACKLIST_CHANGE>& changes) {
  changes.clear();
  T_CURSOR cursor;
  cursor.m_svText = text;
  if (!cursor.Take('[')) return false;
  if (!cursor.Take(']')) {
    do {
      T_BLACKLIST_CHANGE change;
      if (!cursor.Take_Change(change)) return false;
      changes.push_back(change);
    } while (cursor.Take(','));
    if (!cursor.Take(']')) return false;
  }
  cursor.Skip_Space();
  return cursor.m_nPos == text.size();
}
