// The request's CGI agent, as the NAS's CGI library offers it: reads the
// request once (environment and body), opens the answer's CGI header, and
// revives the caller's web session. Handlers get every request parameter from here
// and never read the environment. This header and cgi_agent.cc stand in
// for that library, so the class names (O_ for the library's classes), the
// constructor and the four calls the handlers and main make keep the
// library's shapes: the handlers built against the NAS's real library, with
// platform/nas/ left out, work as they do here. The first argument of
// Revive_Session selects among the library's kinds of session; ours knows
// only 0. Is_Post_Request and If_Match_Allows are ours: only cgi/ asks the
// first, only a step that changes the configuration the second. How the
// request is decoded is ours too (platform/nas/cgi_form.h).
#ifndef PLATFORM_NAS_CGI_AGENT_H_
#define PLATFORM_NAS_CGI_AGENT_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class O_CGI_AGENT {
 public:
  // First opens any of descriptors 0, 1 and 2 that is closed on /dev/null.
  // Opens the answer's CGI header (response/answer_header.h: JSON,
  // no-store, nosniff, written before the answer's first byte), reads
  // QUERY_STRING and HTTP_IF_MATCH and reads the body with
  // Read_Request_Body. Only a form POST's body of at most
  // 1 MiB is parsed. A request that cannot be
  // decoded (a bad escape, a NUL byte, a body over 1 MiB or shorter than
  // announced) carries no parameters at all.
  O_CGI_AGENT();
  virtual ~O_CGI_AGENT();

  O_CGI_AGENT(const O_CGI_AGENT&) = delete;
  O_CGI_AGENT& operator=(const O_CGI_AGENT&) = delete;

  // The decoded value of parameter `name` (the first one given wins, the
  // query before the body), or null when the request has none. Valid until
  // the agent is destroyed; never write through it.
  char* Get_Param(const char* name);

  // Absent or empty: `value` is left as it is. Otherwise the whole text must
  // be a decimal 32-bit integer (optional sign); anything else stores 0.
  // Returns 0 when the parameter was present, -1 when absent.
  int Get_Integer_Param(const char* name, int& value);

  // True for a POST request, the only kind that may change anything: a
  // browser sends Origin with it, and an image or a link cannot make one.
  bool Is_Post_Request() const;

  // Whether the request's If-Match header lets a change of what has the
  // entity tag `entity_tag` (quotes included) go on: true without one
  // (If_Match_Lets_Through in platform/nas/cgi_form.h).
  bool If_Match_Allows(std::string_view entity_tag) const;

 protected:
  std::vector<std::pair<std::string, std::string>> m_vParams;
  std::vector<std::string> m_vSessionIds;  // every cookie NAS_SID, in the order received
  bool m_bPost = false;
  bool m_bCrossSite = false;  // sent on behalf of another site's page
  std::string m_strIfMatch;   // the If-Match header, empty without one
};

class O_APP_CGI_AGENT : public O_CGI_AGENT {
 public:
  O_APP_CGI_AGENT() = default;

  // 0 when one of the caller's sessions (each NAS_SID cookie, tried in
  // order) is valid for `app`; non-zero otherwise, and at once, without
  // asking the store, for a request from another site:
  // HTTP_SEC_FETCH_SITE present and neither "same-origin" nor "none", or
  // HTTP_ORIGIN present and not the request's scheme ("https://" when
  // HTTPS is "on", else "http://") followed by exactly HTTP_HOST. A request
  // with neither header is judged by its session.
  // REQUIRES: kind == 0 (any other kind is refused).
  int Revive_Session(int kind, const char* app);
};

#endif  // PLATFORM_NAS_CGI_AGENT_H_
