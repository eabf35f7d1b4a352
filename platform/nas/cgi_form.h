// How the agent decodes a request (platform/nas/cgi_agent.h): the body
// read whole from standard input, its announced length, the form decoding
// of the query and of a form body, and the If-Match header. Ours, beside
// the NAS's CGI library.
#ifndef PLATFORM_NAS_CGI_FORM_H_
#define PLATFORM_NAS_CGI_FORM_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads the request's body from standard input, whatever it is, so the web
// server never writes into a closed pipe: CONTENT_LENGTH bytes, or for a
// POST without it (a chunked body) everything to the end, never more than
// 64 MiB. Keeps the first `keep` bytes in `kept`. Returns the number of
// bytes read.
unsigned long long Read_Request_Body(size_t keep, std::string& kept);

// CONTENT_LENGTH's text as a number; false when absent (null), empty or not
// a number.
bool Content_Length(const char* text, unsigned long long& length);

// The decoding of the query and of a form body: "a=1&b=2" split at "&"
// and at the first "=", "+" a blank and "%XX" a byte. Appends the pairs to
// `params`; false on a bad escape or a NUL byte, raw or decoded, with
// `params` then holding nothing useful.
bool Parse_Form(const std::string& form, std::vector<std::pair<std::string, std::string>>& params);

// Whether an If-Match header's value lets a change of a resource whose
// entity tag is `entity_tag` (its quotes included) go on: a value of
// blanks only is no condition at all; "*" lets it; otherwise the value is
// a comma-separated list of entity tags, and one of them must be
// `entity_tag`, compared strongly (a weak W/"..." tag never matches). A
// value that is neither (a tag without its closing quote, text between
// tags) lets nothing through. Reads nothing but its inputs.
bool If_Match_Lets_Through(std::string_view header, std::string_view entity_tag);

#endif  // PLATFORM_NAS_CGI_FORM_H_
