// nas-signin.cgi: the NAS's sign-in, stood in for. A one-time link made by
// `nas-session link` sets the session cookie and leads to the page, so the
// session id never shows in the address bar or the history.
//   GET /cgi-bin/nas-signin.cgi?token=TOKEN
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/nas/cgi_agent.h"
#include "platform/nas/cgi_form.h"
#include "platform/nas/session_store.h"
#include "standin/signin_token.h"

namespace {

// The raw value of the first `name` parameter of a query. Tokens need no
// decoding: an encoded one is no token.
std::string Query_Value(const char* query, const char* name) {
  const size_t name_len = strlen(name);
  for (const char* p = query; p && *p;) {
    const char* end = strchr(p, '&');
    if (!end) end = p + strlen(p);
    if (static_cast<size_t>(end - p) > name_len && strncmp(p, name, name_len) == 0 &&
        p[name_len] == '=')
      return std::string(p + name_len + 1, end);
    p = *end ? end + 1 : end;
  }
  return std::string();
}

}  // namespace

int main() {
  std::string unused;
  Read_Request_Body(0, unused);
  // Only a GET claims the token: a HEAD (a link preview, say) changes nothing.
  const char* method = getenv("REQUEST_METHOD");
  const std::string token = Query_Value(getenv("QUERY_STRING"), "token");
  std::string sid, next;
  if (method && strcmp(method, "GET") == 0 && Claim_Signin_Token(token, sid, next)) {
    const char* https = getenv("HTTPS");
    const bool secure = https && strcmp(https, "on") == 0;
    printf("Status: 303 See Other\r\n"
           "Location: %s\r\n"
           "Set-Cookie: %s=%s; Path=/; HttpOnly; SameSite=Strict%s\r\n"
           "Cache-Control: no-store\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "\r\n",
           next.c_str(), SESSION_COOKIE, sid.c_str(), secure ? "; Secure" : "");
    return 0;
  }
  // The page names an empty icon: a browser would otherwise ask for
  // /favicon.ico, which no configuration serves. It loads nothing else, runs
  // no script and is framed by no other site.
  fputs("Status: 403 Forbidden\r\n"
        "Content-Type: text/html; charset=UTF-8\r\n"
        "Cache-Control: no-store\r\n"
        "Content-Security-Policy: default-src 'none'; img-src data:; base-uri 'none'; "
        "form-action 'none'; frame-ancestors 'none'\r\n"
        "X-Content-Type-Options: nosniff\r\n"
        "\r\n"
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n"
        "<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<link rel=\"icon\" href=\"data:,\">\n"
        "<title>Sign-in link not valid</title>\n"
        "<p>This sign-in link has been used or has expired.</p>\n"
        "</html>\n",
        stdout);
  return 0;
}
