/*
 * Builds T_STATUS values: plain success, answered success, and errors made from a table row or
 * from a code with a formatted message. Every error goes through the private Error(code, message),
 * which fills in the code and message. Only the row overload then adds the row's HTTP status.
 */
#include "response/status.h"

#include <utility>

#include "text/require.h"

T_STATUS T_STATUS::Answered() {
  T_STATUS status;
  status.m_bAnswered = true;
  return status;
}

T_STATUS T_STATUS::Error(const T_ERROR_ROW& row) {
  T_STATUS status = Error(row.m_nCode, row.m_pszMessage ? row.m_pszMessage : "");
  status.m_pszHttpStatus = row.m_pszHttpStatus;
  return status;
}

T_STATUS T_STATUS::Record_In_The_Way(std::string_view name) {
  return Error(ERR_OPEN_FILES, std::string(ERROR_CONF_FILES.m_pszMessage) + ": the commit record " +
                                   std::string(name) + " cannot be removed");
}

T_STATUS T_STATUS::Pipe_Failed(int result) {
  return Error(ERR_COMMAND, "Open_Command_Line_Pipe failed.(" + std::to_string(result) + ")");
}

T_STATUS T_STATUS::Wait_Failed(int result, int status) {
  return Error(ERR_COMMAND, "Wait_Child_Process failed.(" + std::to_string(result) + ")[" +
                                std::to_string(status) + "]");
}

T_STATUS T_STATUS::Error(int code, std::string message) {
  // A zero code would make Ok() treat the error as success.
  REQUIRE(code != 0);
  T_STATUS status;
  status.m_nCode = code;
  status.m_strMessage = std::move(message);
  return status;
}
