#include <gtest/gtest.h>

#include <string>

#include "response/answer_header.h"
#include "response/json_writer.h"
#include "response/response.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

namespace {

const char kTag[] = "\"0123456789abcdef\"";

// The header every answer had, without the empty line that ends it.
std::string Fixed_Lines() {
  const std::string header = CGI_HEADER;
  return header.substr(0, header.size() - 2);
}

// What an answer of `status` writes in a process of its own, after the
// header is opened and `prepare` has run.
template <typename F>
std::string Written(const T_STATUS& status, F prepare) {
  return Run_In_Child([&] {
           Open_Answer_Header();
           prepare();
           Write_Answer(status);
         }).m_strOutput;
}

}  // namespace

// The lines that depend on the request join the header that every other
// answer keeps byte for byte: Status first, then the change made, ETag
// last.
TEST(AnswerHeader, TheRequestsLinesJoinTheFixedOnes) {
  const std::string fixed = Fixed_Lines();
  const T_STATUS changed = T_STATUS::Error(ERROR_CHANGED_SINCE);
  struct Case {
    const char* what;
    T_STATUS status;
    bool tagged;
    int64_t change;
    std::string expected;
  } cases[] = {
      {"success", T_STATUS(), false, 0, CGI_HEADER + std::string(SUCCESS_LINE)},
      {"success with its revision", T_STATUS(), true, 0,
       fixed + "ETag: " + kTag + "\r\n\r\n" + SUCCESS_LINE},
      {"success with the change it made", T_STATUS(), false, 7,
       fixed + "Tallowcast-Change: 7\r\n\r\n" + SUCCESS_LINE},
      {"success with the change it made and its revision", T_STATUS(), true, 123456789012345,
       fixed + "Tallowcast-Change: 123456789012345\r\nETag: " + kTag + "\r\n\r\n" +
           SUCCESS_LINE},
      {"another error with a revision", T_STATUS::Error(ERROR_NAME_USED), true, 0,
       fixed + "ETag: " + kTag + "\r\n\r\n" + NAME_USED_LINE},
      {"changed since", changed, false, 0,
       "Status: 412 Precondition Failed\r\n" + fixed + "\r\n" + CHANGED_SINCE_LINE},
      {"changed since, with the revision now", changed, true, 0,
       "Status: 412 Precondition Failed\r\n" + fixed + "ETag: " + kTag + "\r\n\r\n" +
           CHANGED_SINCE_LINE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, Written(c.status, [&] {
                if (c.tagged) Set_Answer_Entity_Tag(kTag);
                if (c.change) Set_Answer_Change(c.change);
              }))
        << c.what;

  EXPECT_EQ(CGI_HEADER + std::string(SUCCESS_LINE), Written(T_STATUS(), [] {
              Set_Answer_Entity_Tag(kTag);
              Drop_Answer_Entity_Tag();
            }))
      << "a revision dropped";
}

// A long answer leaves in many pieces, the header once before the first.
TEST(AnswerHeader, WrittenOnceBeforeALongBody) {
  const std::string text(300000, 'x');
  const std::string output = Written(T_STATUS::Answered(), [&] {
    Set_Answer_Entity_Tag(kTag);
    T_JSON_STREAM out;
    Json_Begin(out, '[');
    for (int i = 0; i < 4; ++i) Json_String(out, text);
    Json_End(out, ']');
  });
  const std::string header =
      Fixed_Lines() + "ETag: " + kTag + "\r\n\r\n";
  ASSERT_EQ(header, output.substr(0, header.size()));
  EXPECT_EQ(std::string::npos, output.find("ETag", header.size()));
  EXPECT_EQ(header.size() + 4 * (text.size() + 4) + 2, output.size());
}

// Without an agent (a stream of a test, a writer of another program)
// nothing opens a header, and none is written.
TEST(AnswerHeader, NoneWithoutAnOpenedOne) {
  EXPECT_EQ(SUCCESS_LINE, Run_In_Child([] { Write_Answer(T_STATUS()); }).m_strOutput);
}
