// The CGI header of the request's one answer. The agent opens it when the
// request begins; what the request comes to may add the lines that depend
// on it (the configuration's revision as ETag, the change it made, an HTTP
// status other than 200); the answer writer writes it just before the body's first byte, so
// those lines can still be added by whatever ran before. An answer with
// neither line gets the header it always had, byte for byte:
//   Content-Type: application/json; charset=UTF-8
//   Cache-Control: no-store
//   X-Content-Type-Options: nosniff
// each line ended by CR LF, then an empty line. `Status:` comes first,
// then those three, `Tallowcast-Change:` and `ETag:` last, when given.
#ifndef RESPONSE_ANSWER_HEADER_H_
#define RESPONSE_ANSWER_HEADER_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Opens a new header, with neither line. REQUIRES: called once per
// answer, before anything of it is written.
void Open_Answer_Header();

// The answer's ETag line, `ETag: ` and `entity_tag` (its quotes
// included). Replaces one set before. REQUIRES: no CR or LF in it.
void Set_Answer_Entity_Tag(std::string_view entity_tag);

// The answer carries no ETag (a change that may or may not have been
// made leaves no revision the answer could vouch for).
void Drop_Answer_Entity_Tag();

// The answer's line `Tallowcast-Change: N`: the number of the history's
// entry that the request's change wrote. REQUIRES: N >= 1.
void Set_Answer_Change(int64_t entry);

// The answer's HTTP status, such as "412 Precondition Failed" (the CGI
// line `Status: 412 Precondition Failed`). REQUIRES: a text that lives
// until the header is written.
void Set_Answer_Http_Status(const char* status);

// Writes the header to `out` when one is open and not written yet; after
// it, nothing: every further call of this answer writes nothing.
void Write_Open_Answer_Header(FILE* out);

// The text that Write_Open_Answer_Header would write now, with
// `http_status` in place of the status set so far when not null; empty
// when no header is open. Writes nothing and changes nothing.
std::string Open_Answer_Header_Text(const char* http_status = nullptr);

#endif  // RESPONSE_ANSWER_HEADER_H_
