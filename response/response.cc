#include "response/response.h"

#include "response/answer_header.h"
#include "response/json_writer.h"

namespace {

void Put_Answer(T_JSON_STREAM& out, const T_STATUS& status) {
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, status.Ok());
  if (!status.Ok()) {
    Json_Key(out, "error_code");
    Json_Int(out, status.Code());
    if (!status.Message().empty()) {
      Json_Key(out, "error_msg");
      Json_String(out, status.Message());
    }
  }
  Json_End(out, '}', true);
}

}  // namespace

void Write_Answer(const T_STATUS& status) {
  if (status.Is_Answered()) return;
  if (const char* http = status.Http_Status()) Set_Answer_Http_Status(http);
  T_JSON_STREAM out;
  Put_Answer(out, status);
}

std::string Answer_Line(const T_STATUS& status) {
  if (status.Is_Answered()) return std::string();
  T_JSON_STREAM out;
  out.m_pOut = nullptr;
  Put_Answer(out, status);
  return Open_Answer_Header_Text(status.Http_Status()) + out.m_strBuffer.substr(0, out.m_nUsed);
}
