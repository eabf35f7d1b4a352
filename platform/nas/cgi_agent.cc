#include "platform/nas/cgi_agent.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/nas/cgi_form.h"
#include "platform/nas/session_store.h"
#include "response/answer_header.h"

namespace {

const size_t kMaxBody = 1 << 20;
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

bool Is_Form_Type(const char* type) {
  const size_t n = sizeof kFormType - 1;
  return type && strncmp(type, kFormType, n) == 0 && (type[n] == '\0' || type[n] == ';');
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
