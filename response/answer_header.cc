/*
 * Keeps the single answer's header lines in a function-local static until they are written, so
 * code that runs before the body's first byte can still add an ETag, a change number or a status.
 */
#include "response/answer_header.h"

#include "text/require.h"

#include <string>

namespace {

const char kFixedLines[] =
    "Content-Type: application/json; charset=UTF-8\r\n"
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n";

// One answer per process, so one header.
struct T_ANSWER_HEADER {
  bool m_bOpen = false;
  std::string m_strEntityTag;  // empty: no ETag
  int64_t m_nChange = 0;       // 0: no Tallowcast-Change
  const char* m_pszStatus = nullptr;
};

T_ANSWER_HEADER& Header() {
  static T_ANSWER_HEADER header;
  return header;
}

}  // namespace

// Resets every field, so a tag, change or status set for an earlier answer does not carry over.
void Open_Answer_Header() { Header() = T_ANSWER_HEADER{true, std::string(), 0, nullptr}; }

void Set_Answer_Entity_Tag(std::string_view entity_tag) {
  REQUIRE(entity_tag.find_first_of("\r\n") == std::string_view::npos);
  Header().m_strEntityTag = entity_tag;
}

void Drop_Answer_Entity_Tag() { Header().m_strEntityTag.clear(); }

void Set_Answer_Change(int64_t entry) {
  REQUIRE(entry >= 1);
  Header().m_nChange = entry;
}

void Set_Answer_Http_Status(const char* status) { Header().m_pszStatus = status; }

std::string Open_Answer_Header_Text(const char* http_status) {
  const T_ANSWER_HEADER& header = Header();
  // A header that was never opened, or is already written, gives empty text; this is why a second
  // write adds nothing.
  if (!header.m_bOpen) return std::string();
  // A status passed by the caller takes precedence over the stored one; with neither, no Status
  // line is written.
  const char* status = http_status ? http_status : header.m_pszStatus;
  std::string text;
  if (status) text.append("Status: ").append(status).append("\r\n");
  text += kFixedLines;
  if (header.m_nChange > 0)
    text.append("Tallowcast-Change: ").append(std::to_string(header.m_nChange)).append("\r\n");
  if (!header.m_strEntityTag.empty()) text.append("ETag: ").append(header.m_strEntityTag).append("\r\n");
  return text + "\r\n";
}

void Write_Open_Answer_Header(FILE* out) {
  const std::string text = Open_Answer_Header_Text();
  // The header is closed before it is written, so a later Flush call from the JSON writer writes
  // no second header.
  Header().m_bOpen = false;
  fwrite(text.data(), 1, text.size(), out);
}
