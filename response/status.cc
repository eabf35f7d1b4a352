#include "response/status.h"

#include <utility>

T_STATUS T_STATUS::Answered() {
  T_STATUS status;
  status.m_bAnswered = true;
  return status;
}

T_STATUS T_STATUS::Error(int code) { return Error(code, std::string()); }

T_STATUS T_STATUS::Error(int code, std::string message) {
  T_STATUS status;
  status.m_nCode = code;
  status.m_strMessage = std::move(message);
  return status;
}
