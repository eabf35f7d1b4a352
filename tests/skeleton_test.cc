/*
 * Checks two early refusals at the CGI entry: a request with no session cookie gets the 5000 line
 * and an unknown act gets the 5301 line, each with exit status 0.
 */
#include <gtest/gtest.h>

#include "tests/fake_nas.h"

TEST(Entry, RequestWithoutSessionIsRefused) {
  FakeNas nas;
  T_CGI_REQUEST request;
  request.m_strQuery = "act=get";
  request.m_bWithCookie = false;
  T_CGI_RESULT result = nas.Run_Cgi(request);
  EXPECT_EQ(0, result.m_nExitStatus);
  EXPECT_EQ("Content-Type: application/json; charset=UTF-8\r\nCache-Control: no-store\r\n\r\n",
            result.m_strHeader);
  EXPECT_EQ("{ \"success\": false, \"error_code\": 5000 }\n", result.m_strBody);
}

TEST(Entry, UnknownActIsRefused) {
  FakeNas nas;
  T_CGI_RESULT result = nas.Get("act=nothing");
  EXPECT_EQ(0, result.m_nExitStatus);
  EXPECT_EQ("{ \"success\": false, \"error_code\": 5301 }\n", result.m_strBody);
}
