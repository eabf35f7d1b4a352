// The complete table of error codes and messages, and the one place where
// a request's status becomes its answer line. Every answer, these lines and
// the operations' objects alike, is written by response/json_writer.h.
#ifndef RESPONSE_RESPONSE_H_
#define RESPONSE_RESPONSE_H_

#include <string>

#include "response/status.h"

enum {
  ERR_NO_SESSION = 5000,
  ERR_BAD_REQUEST = 5301,
  ERR_BAD_PARAM = 5302,
  ERR_OPEN_FILES = 5006,
  ERR_IN_USE = 5008,
  ERR_RESTART = 5034,
  ERR_COMMAND = 5035,
  ERR_READONLY_VOLUME = 5051,
  ERR_DEL_FOLDER = 5401,
  ERR_NO_FOLDER = 5404,
  ERR_NO_CHANGE = 5405,
  ERR_DAMAGED_CHANGE = 5406,
  ERR_CHANGED_SINCE = 5412,
};

// Fixed texts without quotes, backslashes, slashes or control characters,
// so the writer puts them into the answer unchanged.
extern const char MSG_CONF_FILES[];       // 5006
extern const char MSG_DEVICE_LIST_FILES[];  // 5006, the device list's
extern const char MSG_RECORD_IN_THE_WAY[];  // 5006, format: the commit record's name
extern const char MSG_BUILDING_DB[];      // 5008
extern const char MSG_NAME_USED[];        // 5008
extern const char MSG_PATH_USED[];        // 5008
extern const char MSG_RESTART_FAILED[];   // 5034
extern const char MSG_PIPE_FAILED[];      // 5035, format: call's result
extern const char MSG_WAIT_FAILED[];      // 5035, format: result, status
extern const char MSG_FORK_FAILED[];      // 5035
extern const char MSG_READONLY_VOLUME[];  // 5051
extern const char MSG_DEL_FOLDER[];       // 5401
extern const char MSG_NO_FOLDER[];        // 5404
extern const char MSG_NO_CHANGE[];        // 5405
extern const char MSG_DAMAGED_CHANGE[];   // 5406
extern const char MSG_CHANGED_SINCE[];    // 5412

// Writes the line that `status` stands for, with its newline: the success
// line, or the error line with or without its message. Writes nothing for
// a status whose handler has answered itself. An error whose answer has an
// HTTP status of its own (5412: 412 Precondition Failed) sets it in the
// answer's header first; every other answer keeps the web server's 200.
void Write_Answer(const T_STATUS& status);

// What Write_Answer would write for `status` now, for a place that cannot
// make it when it is needed (a signal handler): its line, after the
// answer's header when that is open and not written yet (with the HTTP
// status of `status`, and the ETag set so far).
std::string Answer_Line(const T_STATUS& status);

#endif  // RESPONSE_RESPONSE_H_
