// What a step of a request comes to: success, or the error answer it ends
// in, and the one table of those answers. Handlers, the configuration
// reader and writer and the other readers return one instead of answering
// and ending the process themselves, so a failure travels back to cgi/,
// which writes the one answer and ends the request there (as leveldb's
// Status does).
#ifndef RESPONSE_STATUS_H_
#define RESPONSE_STATUS_H_

#include <string>
#include <string_view>

// The codes of the error answers, each stated once (the page names them
// in web/js/codes.js).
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
  ERR_CHANGED_AGAIN = 5407,
  ERR_CHANGED_SINCE = 5412,
};

// An error answer: its code, its message (null: the error line without
// one) and its own HTTP status (null: the web server's 200, as for all but
// a few). Messages are fixed texts without quotes, backslashes, slashes or
// control characters, so the writer puts them into the answer unchanged.
struct T_ERROR_ROW {
  int m_nCode;
  const char* m_pszMessage;
  const char* m_pszHttpStatus;
};

// The table of error answers, one row each, used by name
// (T_STATUS::Error(ERROR_NO_FOLDER)). A new answer is one more row; the
// three whose message holds a value are T_STATUS's named constructors.
inline constexpr T_ERROR_ROW ERROR_NO_SESSION = {ERR_NO_SESSION, nullptr, nullptr};
inline constexpr T_ERROR_ROW ERROR_BAD_REQUEST = {ERR_BAD_REQUEST, nullptr, nullptr};
inline constexpr T_ERROR_ROW ERROR_BAD_PARAM = {ERR_BAD_PARAM, nullptr, nullptr};
inline constexpr T_ERROR_ROW ERROR_CONF_FILES = {ERR_OPEN_FILES, "Can't open configure files", nullptr};
inline constexpr T_ERROR_ROW ERROR_DEVICE_LIST_FILES = {ERR_OPEN_FILES, "Can't open IPFILETER files", nullptr};
inline constexpr T_ERROR_ROW ERROR_BUILDING_DB = {ERR_IN_USE, "Building Database...", nullptr};
inline constexpr T_ERROR_ROW ERROR_NAME_USED = {ERR_IN_USE, "The name has been used", nullptr};
inline constexpr T_ERROR_ROW ERROR_PATH_USED = {ERR_IN_USE, "The path has been used", nullptr};
inline constexpr T_ERROR_ROW ERROR_RESTART_FAILED = {ERR_RESTART, "Restart server failed.", nullptr};
inline constexpr T_ERROR_ROW ERROR_FORK_FAILED = {ERR_COMMAND, "fork failed.", nullptr};
inline constexpr T_ERROR_ROW ERROR_READONLY_VOLUME = {ERR_READONLY_VOLUME,
    "The Base dir of tallowcast is located at a read-only volume.", nullptr};
inline constexpr T_ERROR_ROW ERROR_DEL_FOLDER = {ERR_DEL_FOLDER, "Can't del share folder", nullptr};
inline constexpr T_ERROR_ROW ERROR_NO_FOLDER = {ERR_NO_FOLDER, "No such folder", nullptr};
inline constexpr T_ERROR_ROW ERROR_NO_CHANGE = {ERR_NO_CHANGE, "No such change", nullptr};
inline constexpr T_ERROR_ROW ERROR_DAMAGED_CHANGE = {ERR_DAMAGED_CHANGE,
    "The saved settings are damaged", nullptr};
inline constexpr T_ERROR_ROW ERROR_CHANGED_AGAIN = {ERR_CHANGED_AGAIN,
    "Changed again since", nullptr};
inline constexpr T_ERROR_ROW ERROR_CHANGED_SINCE = {ERR_CHANGED_SINCE,
    "The settings changed since they were read", "412 Precondition Failed"};

class [[nodiscard]] T_STATUS {
 public:
  // Success, to be answered with the success line `{ "success": true }`.
  T_STATUS() = default;

  // Success whose answer (an object) the handler has written itself.
  static T_STATUS Answered();

  // The error answer of a row of the table: the line
  // `{ "success": false, "error_code": N }`, with `"error_msg"` added when
  // the row has a message.
  static T_STATUS Error(const T_ERROR_ROW& row);

  // The errors whose message holds a value, each its fixed text with the
  // value put in (5006 and 5035):
  // "Can't open configure files: the commit record NAME cannot be removed";
  static T_STATUS Record_In_The_Way(std::string_view name);
  // "Open_Command_Line_Pipe failed.(RESULT)";
  static T_STATUS Pipe_Failed(int result);
  // "Wait_Child_Process failed.(RESULT)[STATUS]".
  static T_STATUS Wait_Failed(int result, int status);

  bool Ok() const { return m_nCode == 0; }
  bool Is_Answered() const { return m_bAnswered; }
  int Code() const { return m_nCode; }
  // Empty for the line without a message.
  const std::string& Message() const { return m_strMessage; }
  // The answer's own HTTP status, or null for the web server's 200.
  const char* Http_Status() const { return m_pszHttpStatus; }

 private:
  static T_STATUS Error(int code, std::string message);

  int m_nCode = 0;
  bool m_bAnswered = false;
  std::string m_strMessage;
  const char* m_pszHttpStatus = nullptr;
};

#endif  // RESPONSE_STATUS_H_
