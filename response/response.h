// The answer forms every operation shares, the complete table of error
// codes and messages, and the single error exit. A leaf: every folder may
// use it, and it uses none of ours.
#ifndef RESPONSE_RESPONSE_H_
#define RESPONSE_RESPONSE_H_

#include <string>

struct json_object;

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
};

extern const char MSG_CONF_FILES[];       // 5006
extern const char MSG_IPFILTER_FILES[];   // 5006
extern const char MSG_BUILDING_DB[];      // 5008
extern const char MSG_NAME_USED[];        // 5008
extern const char MSG_PATH_USED[];        // 5008
extern const char MSG_RESTART_FAILED[];   // 5034
extern const char MSG_PIPE_FAILED[];      // 5035, format: call's result
extern const char MSG_WAIT_FAILED[];      // 5035, format: result, status
extern const char MSG_FORK_FAILED[];      // 5035
extern const char MSG_READONLY_VOLUME[];  // 5051
extern const char MSG_DEL_FOLDER[];       // 5401

// Fixed line `{ "success": true }` with its newline.
void Print_Success();

// Error line without a message: `{ "success": false, "error_code": N }`.
void Print_Error(int code);

// Error line with a message, inserted unchanged.
void Print_Error_Msg(int code, const char* msg);

// Prints the error line and ends the process with status 0. The caller
// releases the locks it took first.
[[noreturn]] void Fail(int code);
[[noreturn]] void Fail_Msg(int code, const char* msg);

// Prints a json-c object in its default spaced rendering, no newline.
void Print_Json(json_object* obj);

// A json-c string of `text` with ill-formed UTF-8 repaired: answers are
// declared UTF-8, and the files and devices they show may hold any bytes.
json_object* New_Json_String(const std::string& text);

#endif  // RESPONSE_RESPONSE_H_
