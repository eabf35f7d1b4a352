// The one place where a request's status (response/status.h, with the
// table of error answers) becomes its answer line. Every answer, these
// lines and the operations' objects alike, is written by
// response/json_writer.h.
#ifndef RESPONSE_RESPONSE_H_
#define RESPONSE_RESPONSE_H_

#include <string>

#include "response/status.h"

// Writes the line that `status` stands for, with its newline: the success
// line, or the error line with or without its message. Writes nothing for
// a status whose handler has answered itself. An error whose answer has an
// HTTP status of its own (its row's: 5412, 412 Precondition Failed) sets it
// in the answer's header first; every other answer keeps the web server's
// 200.
void Write_Answer(const T_STATUS& status);

// What Write_Answer would write for `status` now, for a place that cannot
// make it when it is needed (a signal handler): its line, after the
// answer's header when that is open and not written yet (with the HTTP
// status of `status`, and the ETag set so far).
std::string Answer_Line(const T_STATUS& status);

#endif  // RESPONSE_RESPONSE_H_
