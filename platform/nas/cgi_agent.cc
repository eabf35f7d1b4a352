#include "platform/cgi_agent.h"
#include "platform/cgi_form.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/session_store.h"
#include "response/answer_header.h"

namespace {

const size_t kMaxBody = 1 << 20;
// Bodies are read this far even when not parsed, so the web server can
// always hand over what it was sent; past it, the program stops reading.
const unsigned long long kMaxDrained = 64ULL << 20;
const char kFormType[] = "application/x-www-form-urlencoded";

// A descriptor 0, 1 or 2 that the web server left closed would be handed to
// the next file the program opens (a lock, a command's output), and the
// answer would then be written into that file.
void Open_Closed_Standard_Descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

int Hex_Value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes "+" and "%XX". False on a bad escape or a NUL byte, raw or
// decoded: a parameter is NUL-terminated text, so a NUL would cut it short.
// Decoding never lengthens the text, so it is written in place of a
// buffer of the input's size: a body of a megabyte costs a few
// instructions a byte.
bool Url_Decode(const char* p, size_t n, std::string& out) {
  out.resize(n);
  char* decoded = &out[0];
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%') {
      int hi = i + 1 < n ? Hex_Value(p[i + 1]) : -1;
      int lo = i + 2 < n ? Hex_Value(p[i + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      if (c == '\0') return false;
      i += 2;
    } else if (c == '\0') {
      return false;
    }
    *decoded++ = c;
  }
  out.resize(decoded - out.data());
  return true;
}

}  // namespace

bool Parse_Form(const std::string& form, std::vector<std::pair<std::string, std::string>>& params) {
  size_t pos = 0;
  while (pos <= form.size()) {
    size_t amp = form.find('&', pos);
    if (amp == std::string::npos) amp = form.size();
    if (amp > pos) {
      const char* field = form.data() + pos;
      size_t len = amp - pos;
      const char* eq = static_cast<const char*>(memchr(field, '=', len));
      size_t key_len = eq ? static_cast<size_t>(eq - field) : len;
      std::string key, value;
      if (!Url_Decode(field, key_len, key)) return false;
      if (eq && !Url_Decode(eq + 1, len - key_len - 1, value)) return false;
      params.emplace_back(std::move(key), std::move(value));
    }
    pos = amp + 1;
  }
  return true;
}

namespace {

// Reads standard input up to `limit` bytes or its end, keeping the first
// `keep` bytes in `kept`. Returns the number of bytes read.
unsigned long long Read_Input(unsigned long long limit, size_t keep, std::string& kept) {
  kept.clear();
  char buf[65536];
  unsigned long long got = 0;
  while (got < limit) {
    ssize_t n = read(0, buf, static_cast<size_t>(std::min<unsigned long long>(sizeof buf, limit - got)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (kept.size() < keep) kept.append(buf, std::min(static_cast<size_t>(n), keep - kept.size()));
    got += n;
  }
  return got;
}

bool Is_Form_Type(const char* type) {
  const size_t n = sizeof kFormType - 1;
  return type && strncmp(type, kFormType, n) == 0 && (type[n] == '\0' || type[n] == ';');
}

// CONTENT_LENGTH as a number; false when absent, empty or not a number.
bool Content_Length(const char* text, unsigned long long& length) {
  if (!text || !isdigit(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  errno = 0;
  length = strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

// True when the browser says that another site sent the request (Fetch
// Metadata), or that it comes from a page of another origin than the host
// it was sent to: the origin must be the request's own scheme (HTTPS "on":
// https, else http) and exactly its Host. A request with neither header is
// left to its session.
bool Is_Cross_Site(const char* fetch_site, const char* origin, const char* host, const char* https) {
  if (fetch_site && strcmp(fetch_site, "same-origin") != 0 && strcmp(fetch_site, "none") != 0)
    return true;
  if (!origin) return false;
  if (!host || !*host) return true;
  const char* scheme = https && strcmp(https, "on") == 0 ? "https://" : "http://";
  const size_t n = strlen(scheme);
  return strncmp(origin, scheme, n) != 0 || strcmp(origin + n, host) != 0;
}

// Every value of cookie `name` in an HTTP Cookie header, in order: another
// port of the same host can plant a cookie of the same name, and browsers
// send both.
std::vector<std::string> Cookie_Values(const char* header, const char* name) {
  std::vector<std::string> values;
  if (!header) return values;
  const size_t name_len = strlen(name);
  const char* p = header;
  while (*p) {
    while (*p == ' ' || *p == '\t' || *p == ';') ++p;
    const char* end = strchr(p, ';');
    if (!end) end = p + strlen(p);
    if (static_cast<size_t>(end - p) > name_len && strncmp(p, name, name_len) == 0 &&
        p[name_len] == '=')
      values.emplace_back(p + name_len + 1, end);
    p = end;
  }
  return values;
}

}  // namespace

bool If_Match_Lets_Through(std::string_view header, std::string_view entity_tag) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t at = 0;
  const auto skip_blanks = [&] {
    while (at < header.size() && blank(header[at])) ++at;
  };
  skip_blanks();
  if (at == header.size()) return true;
  if (header[at] == '*') {
    ++at;
    skip_blanks();
    return at == header.size();
  }
  bool matched = false;
  for (;;) {
    // Empty list elements (", ,") are allowed, as the list rule says.
    while (at < header.size() && (header[at] == ',' || blank(header[at]))) ++at;
    if (at == header.size()) return matched;
    const bool weak = header.compare(at, 2, "W/") == 0;
    if (weak) at += 2;
    if (at == header.size() || header[at] != '"') return false;
    const size_t close = header.find('"', at + 1);
    if (close == std::string_view::npos) return false;
    matched = matched || (!weak && header.substr(at, close + 1 - at) == entity_tag);
    at = close + 1;
    skip_blanks();
    if (at < header.size() && header[at] != ',') return false;
  }
}

unsigned long long Read_Request_Body(size_t keep, std::string& kept) {
  unsigned long long length = 0;
  if (Content_Length(getenv("CONTENT_LENGTH"), length))
    return Read_Input(std::min(length, kMaxDrained), keep, kept);
  // Without a length (a chunked body) a POST is read to its end; any other
  // request has a body only when it announces one.
  const char* method = getenv("REQUEST_METHOD");
  if (method && strcmp(method, "POST") == 0) return Read_Input(kMaxDrained, keep, kept);
  kept.clear();
  return 0;
}

O_CGI_AGENT::O_CGI_AGENT() {
  Open_Closed_Standard_Descriptors();
  Open_Answer_Header();

  m_vSessionIds = Cookie_Values(getenv("HTTP_COOKIE"), SESSION_COOKIE);
  m_bCrossSite = Is_Cross_Site(getenv("HTTP_SEC_FETCH_SITE"), getenv("HTTP_ORIGIN"),
                               getenv("HTTP_HOST"), getenv("HTTPS"));
  const char* if_match = getenv("HTTP_IF_MATCH");
  m_strIfMatch = if_match ? if_match : "";

  bool ok = true;
  const char* query = getenv("QUERY_STRING");
  if (query) ok = Parse_Form(query, m_vParams);

  const char* method = getenv("REQUEST_METHOD");
  m_bPost = method && strcmp(method, "POST") == 0;
  const bool form = m_bPost && Is_Form_Type(getenv("CONTENT_TYPE"));
  std::string body;
  const unsigned long long got = Read_Request_Body(form ? kMaxBody + 1 : 0, body);
  if (form) {
    const char* length_text = getenv("CONTENT_LENGTH");
    unsigned long long length = 0;
    const bool announced = Content_Length(length_text, length);
    const bool malformed_length = length_text && *length_text && !announced;
    ok = ok && !malformed_length && (!announced || got == length) && got <= kMaxBody &&
         Parse_Form(body, m_vParams);
  }
  if (!ok) m_vParams.clear();
}

O_CGI_AGENT::~O_CGI_AGENT() = default;

char* O_CGI_AGENT::Get_Param(const char* name) {
  for (auto& param : m_vParams)
    if (param.first == name) return &param.second[0];
  return nullptr;
}

int O_CGI_AGENT::Get_Integer_Param(const char* name, int& value) {
  const char* text = Get_Param(name);
  if (!text) return -1;
  if (*text == '\0') return 0;
  char* end = nullptr;
  errno = 0;
  long long parsed = strtoll(text, &end, 10);
  bool whole = end != text && *end == '\0' && errno == 0 && !isspace(static_cast<unsigned char>(*text)) &&
               parsed >= INT_MIN && parsed <= INT_MAX;
  value = whole ? static_cast<int>(parsed) : 0;
  return 0;
}

bool O_CGI_AGENT::Is_Post_Request() const { return m_bPost; }

bool O_CGI_AGENT::If_Match_Allows(std::string_view entity_tag) const {
  return If_Match_Lets_Through(m_strIfMatch, entity_tag);
}

int O_APP_CGI_AGENT::Revive_Session(int kind, const char* app) {
  // Another site's page can make the browser send the owner's cookie.
  if (kind != 0 || m_bCrossSite) return -1;
  for (const std::string& id : m_vSessionIds)
    if (Check_Session(id, app)) return 0;
  return -1;
}
