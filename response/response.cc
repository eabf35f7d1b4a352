/*
 * Defines the error texts and turns a status into the final JSON answer, either written out after
 * the CGI header or returned as one text. An answer a handler has already sent is skipped. A
 * listed error code also sets an HTTP status line.
 */
#include "response/response.h"

#include "response/answer_header.h"
#include "response/json_writer.h"

const char MSG_CONF_FILES[] = "Can't open configure files";
const char MSG_DEVICE_LIST_FILES[] = "Can't open IPFILETER files";
const char MSG_RECORD_IN_THE_WAY[] =
    "Can't open configure files: the commit record %s cannot be removed";
const char MSG_BUILDING_DB[] = "Building Database...";
const char MSG_NAME_USED[] = "The name has been used";
const char MSG_PATH_USED[] = "The path has been used";
const char MSG_RESTART_FAILED[] = "Restart server failed.";
const char MSG_PIPE_FAILED[] = "Open_Command_Line_Pipe failed.(%d)";
const char MSG_WAIT_FAILED[] = "Wait_Child_Process failed.(%d)[%d]";
const char MSG_FORK_FAILED[] = "fork failed.";
const char MSG_READONLY_VOLUME[] =
    "The Base dir of tallowcast is located at a read-only volume.";
const char MSG_DEL_FOLDER[] = "Can't del share folder";
const char MSG_NO_FOLDER[] = "No such folder";
const char MSG_NO_CHANGE[] = "No such change";
const char MSG_DAMAGED_CHANGE[] = "The saved settings are damaged";
const char MSG_CHANGED_SINCE[] = "The settings changed since they were read";

namespace {

// The errors whose answer carries an HTTP status of its own, so that a
// caller that speaks HTTP (a script, the page) can tell them without
// reading the body.
const struct {
  int m_nCode;
  const char* m_pszHttpStatus;
} kHttpStatuses[] = {
    {ERR_CHANGED_SINCE, "412 Precondition Failed"},
};

// A linear scan of the table; a code not listed gives null, which means no Status line.
const char* Http_Status_Of(const T_STATUS& status) {
  for (const auto& http : kHttpStatuses)
    if (http.m_nCode == status.Code()) return http.m_pszHttpStatus;
  return nullptr;
}

void Put_Answer(T_JSON_STREAM& out, const T_STATUS& status) {
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, status.Ok());
  if (!status.Ok()) {
    Json_Key(out, "error_code");
    Json_Int(out, status.Code());
    // error_msg is omitted when the message is empty, so a bare code answers with success and
    // error_code alone.
    if (!status.Message().empty()) {
      Json_Key(out, "error_msg");
      Json_String(out, status.Message());
    }
  }
  // With an output set, closing the outermost object writes the header and then the body, ending
  // with a line feed.
  Json_End(out, '}', true);
}

}  // namespace

void Write_Answer(const T_STATUS& status) {
  if (status.Is_Answered()) return;
  // The status is set before anything is written, because the header goes out with the stream's
  // first flush.
  if (const char* http = Http_Status_Of(status)) Set_Answer_Http_Status(http);
  T_JSON_STREAM out;
  Put_Answer(out, status);
}

std::string Answer_Line(const T_STATUS& status) {
  if (status.Is_Answered()) return std::string();
  T_JSON_STREAM out;
  // A null output keeps the whole answer in the buffer and leaves the open header unwritten, so
  // the returned text is the header followed by the body.
  out.m_pOut = nullptr;
  Put_Answer(out, status);
  return Open_Answer_Header_Text(Http_Status_Of(status)) + out.m_strBuffer.substr(0, out.m_nUsed);
}
