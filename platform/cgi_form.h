// How the agent decodes a request (platform/cgi_agent.h): the body read
// whole from standard input, and the form decoding of the query and of a
// form body. Ours, beside the NAS's CGI library.
#ifndef PLATFORM_CGI_FORM_H_
#define PLATFORM_CGI_FORM_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Reads the request's body from standard input, whatever it is, so the web
// server never writes into a closed pipe: CONTENT_LENGTH bytes, or for a
// POST without it (a chunked body) everything to the end, never more than
// 64 MiB. Keeps the first `keep` bytes in `kept`. Returns the number of
// bytes read.
unsigned long long Read_Request_Body(size_t keep, std::string& kept);

// The decoding of the query and of a form body: "a=1&b=2" split at "&"
// and at the first "=", "+" a blank and "%XX" a byte. Appends the pairs to
// `params`; false on a bad escape or a NUL byte, raw or decoded, with
// `params` then holding nothing useful.
bool Parse_Form(const std::string& form, std::vector<std::pair<std::string, std::string>>& params);

#endif  // PLATFORM_CGI_FORM_H_
