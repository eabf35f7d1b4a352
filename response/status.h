// What a step of a request comes to: success, or the error answer it ends
// in. Handlers, the configuration reader and writer and the other readers
// return one instead of answering and ending the process themselves, so a
// failure travels back to cgi/, which writes the one answer and ends the
// request there (as leveldb's Status does).
#ifndef RESPONSE_STATUS_H_
#define RESPONSE_STATUS_H_

#include <string>

class [[nodiscard]] T_STATUS {
 public:
  // Success, to be answered with the success line `{ "success": true }`.
  T_STATUS() = default;

  // Success whose answer (an object) the handler has written itself.
  static T_STATUS Answered();

  // The error line `{ "success": false, "error_code": N }`, and with a
  // message the line that adds `"error_msg"`. REQUIRES: code != 0.
  static T_STATUS Error(int code);
  static T_STATUS Error(int code, std::string message);

  bool Ok() const { return m_nCode == 0; }
  bool Is_Answered() const { return m_bAnswered; }
  int Code() const { return m_nCode; }
  // Empty for the line without a message.
  const std::string& Message() const { return m_strMessage; }

 private:
  int m_nCode = 0;
  bool m_bAnswered = false;
  std::string m_strMessage;
};

#endif  // RESPONSE_STATUS_H_
