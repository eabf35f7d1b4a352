// The one writer of every answer, value after value as it is made, so an
// answer of any size costs no tree of it first. By default the text is
// exactly json-c's default (spaced) rendering of the same object:
// `{ "a": 1, "b": [ ] }`, strings with '"', '\', '/' and control characters
// escaped, and every string passed through Repaired_Utf8, so an answer is
// always UTF-8. The scan state object of "checkscanning" has a style of its
// own, which the stream's style members give (scan/check_scanning.cc).
#ifndef RESPONSE_JSON_WRITER_H_
#define RESPONSE_JSON_WRITER_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// One answer being written. Output collects in m_strBuffer (its first
// m_nUsed bytes) and goes to m_pOut in large pieces, after the answer's
// CGI header when one is open (response/answer_header.h); with m_pOut null
// it all stays there, for a text prepared before it is needed.
struct T_JSON_STREAM {
  static const int kMaxDepth = 8;
  FILE* m_pOut = stdout;
  // The style: what stands between a key and its value; whether strings
  // are written as json-c writes them (see Append_Json_Text); whether a
  // blank precedes a closing bracket.
  std::string_view m_svKeySeparator = ": ";
  bool m_bJsonC = true;
  bool m_bBlankBeforeClose = true;
  std::string m_strBuffer;
  size_t m_nUsed = 0;
  int m_nDepth = 0;                   // open objects and arrays
  bool m_bHasItems[kMaxDepth] = {};   // the container at each depth
  bool m_bAfterKey = false;           // a member's key waits for its value
};

// Opens an object ('{') or an array ('[') as the next value.
// REQUIRES: fewer than kMaxDepth open.
void Json_Begin(T_JSON_STREAM& out, char open);

// Closes the innermost object ('}') or array (']'); closing the outermost
// value writes everything out, `line` true with a line feed after it.
void Json_End(T_JSON_STREAM& out, char close, bool line = false);

// The key of the next member of the open object, followed by `separator`,
// or by the style's when empty. REQUIRES: a plain ASCII key that needs no
// escape.
void Json_Key(T_JSON_STREAM& out, std::string_view key, std::string_view separator = {});
// A key written as a literal, its length known without a count.
template <size_t N>
void Json_Key(T_JSON_STREAM& out, const char (&key)[N], std::string_view separator = {}) {
  Json_Key(out, std::string_view(key, N - 1), separator);
}

// Values. A string ends at its first NUL byte, as json-c's strings do.
void Json_String(T_JSON_STREAM& out, std::string_view text);
void Json_Bool(T_JSON_STREAM& out, bool value);
void Json_Int(T_JSON_STREAM& out, int64_t value);

// Appends `text` as JSON string content (no quotes) with ill-formed UTF-8
// repaired. json_c true: as json-c writes it, "/" escaped and the text
// ending at a NUL; false: "/" as it is and NUL escaped like any control
// character.
void Append_Json_Text(std::string& out, std::string_view text, bool json_c);

#endif  // RESPONSE_JSON_WRITER_H_
