#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/nas/cgi_agent.h"
#include "platform/nas/cgi_form.h"
#include "tests/fake_nas.h"

namespace {

struct T_REQUEST {
  const char* query = nullptr;  // null: QUERY_STRING unset
  const char* method = "GET";
  const char* type = "application/x-www-form-urlencoded";
  const char* length = nullptr;  // null: the body's size
  bool unannounced = false;      // no CONTENT_LENGTH at all (a chunked body)
  std::string body;
  off_t sparse_size = 0;         // when not 0: the body is this many zero bytes
};

// Builds an agent for the request in a child process and reports each
// named parameter as "name=[value]" or "name=null", one per line; with
// `report_read`, then "read=N", the bytes of the body that the agent took
// from standard input. The agent itself writes nothing: the header leaves
// with the answer, which this child never writes.
std::string Agent_Output(const T_REQUEST& request, const std::vector<std::string>& names,
                         bool as_integers = false, bool report_read = false) {
  T_CHILD_RESULT child = Run_In_Child([&] {
    const off_t size = request.sparse_size ? request.sparse_size : static_cast<off_t>(request.body.size());
    std::string length = request.length ? request.length : std::to_string(size);
    Set_Or_Unset("QUERY_STRING", request.query);
    Set_Or_Unset("REQUEST_METHOD", request.method);
    Set_Or_Unset("CONTENT_TYPE", request.type);
    Set_Or_Unset("CONTENT_LENGTH", request.unannounced ? nullptr : length.c_str());
    FILE* in = tmpfile();
    fwrite(request.body.data(), 1, request.body.size(), in);
    fflush(in);
    if (request.sparse_size && ftruncate(fileno(in), request.sparse_size) != 0) _exit(3);
    rewind(in);
    dup2(fileno(in), 0);

    O_CGI_AGENT agent;
    for (const std::string& name : names) {
      if (as_integers) {
        int value = -77;
        int rc = agent.Get_Integer_Param(name.c_str(), value);
        printf("%s=%d/%d\n", name.c_str(), rc, value);
      } else {
        const char* value = agent.Get_Param(name.c_str());
        if (value)
          printf("%s=[%s]\n", name.c_str(), value);
        else
          printf("%s=null\n", name.c_str());
      }
    }
    if (report_read) printf("read=%lld\n", static_cast<long long>(lseek(0, 0, SEEK_CUR)));
  });
  EXPECT_EQ(0, child.m_nExitStatus);
  return child.m_strOutput;
}

T_REQUEST Post_Request(const char* query, const std::string& body) {
  T_REQUEST request;
  request.query = query;
  request.method = "POST";
  request.body = body;
  return request;
}

std::string Get_Query(const char* query, const std::vector<std::string>& names) {
  T_REQUEST request;
  request.query = query;
  return Agent_Output(request, names);
}

TEST(CgiAgent, DecodesTheQuery) {
  struct Case {
    const char* query;
    const char* expected;  // for parameters a and b
  } cases[] = {
      {"a=1&b=2", "a=[1]\nb=[2]\n"},
      {"a=x+y%20z&b=%2B%26%3d%C3%A9", "a=[x y z]\nb=[+&=\xC3\xA9]\n"},
      {"a=1&a=2&b=3&b=", "a=[1]\nb=[3]\n"},
      {"a=&b", "a=[]\nb=[]\n"},
      {"&&a=1&&", "a=[1]\nb=null\n"},
      {"a=1=2&c=3", "a=[1=2]\nb=null\n"},
      {"%61=key+decoded&b=%7e", "a=[key decoded]\nb=[~]\n"},
      {"", "a=null\nb=null\n"},
      {nullptr, "a=null\nb=null\n"},
      {"A=1&b=2", "a=null\nb=[2]\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, Get_Query(c.query, {"a", "b"})) << (c.query ? c.query : "(unset)");
}

// A request that cannot be decoded carries no parameters at all, so the
// other, well-formed parameters of it are gone too.
TEST(CgiAgent, UndecodableRequestHasNoParameters) {
  for (const char* query : {"a=1&b=%ZZ", "a=1&b=%4", "a=1&b=%", "a=1&b=%00", "a=1&%00=b",
                            "a=1&b=x%0", "a=%G1&b=2"})
    EXPECT_EQ("a=null\nb=null\n", Get_Query(query, {"a", "b"})) << query;

  T_REQUEST request = Post_Request("a=1", "b=%zz");
  EXPECT_EQ("a=null\nb=null\n", Agent_Output(request, {"a", "b"}));

  // A raw NUL byte in the body, which a C string would cut short.
  for (const std::string& body : {std::string("c=1\0&b=2", 8), std::string("b=x\0y", 5),
                                  std::string("b\0=2", 4), std::string("\0", 1)}) {
    request.body = body;
    EXPECT_EQ("a=null\nb=null\n", Agent_Output(request, {"a", "b"})) << body.size();
  }
}

TEST(CgiAgent, PostBodyFollowsTheQuery) {
  T_REQUEST request = Post_Request("a=query&c=3", "a=body&b=body+%C3%A9");
  EXPECT_EQ("a=[query]\nb=[body \xC3\xA9]\nc=[3]\n", Agent_Output(request, {"a", "b", "c"}));

  request.type = "application/x-www-form-urlencoded; charset=UTF-8";
  EXPECT_EQ("a=[query]\nb=[body \xC3\xA9]\n", Agent_Output(request, {"a", "b"}));
}

TEST(CgiAgent, PostBodyIsReadOnlyForForms) {
  T_REQUEST request = Post_Request("a=1", "b=2");
  request.type = "text/plain";
  EXPECT_EQ("a=[1]\nb=null\n", Agent_Output(request, {"a", "b"}));

  request.type = "application/x-www-form-urlencodedX";
  EXPECT_EQ("a=[1]\nb=null\n", Agent_Output(request, {"a", "b"}));

  request.type = "application/x-www-form-urlencoded";
  request.method = "GET";
  EXPECT_EQ("a=[1]\nb=null\n", Agent_Output(request, {"a", "b"}));
}

// Exactly CONTENT_LENGTH bytes are the body: bytes after it are not read,
// and a body shorter than announced makes the request undecodable.
TEST(CgiAgent, PostBodyHasTheAnnouncedLength) {
  T_REQUEST request = Post_Request("q=1", "a=12345&b=2");
  request.length = "7";
  EXPECT_EQ("q=[1]\na=[12345]\nb=null\n", Agent_Output(request, {"q", "a", "b"}));

  request.length = "12";
  EXPECT_EQ("q=null\na=null\nb=null\n", Agent_Output(request, {"q", "a", "b"}));

  for (const char* length : {"x", "-1", "7x", "99999999999999999999999"}) {
    request.length = length;
    EXPECT_EQ("q=null\na=null\n", Agent_Output(request, {"q", "a"})) << length;
  }
}

TEST(CgiAgent, PostBodyOfAtMostOneMebibyte) {
  const size_t kLimit = 1 << 20;
  T_REQUEST request = Post_Request("q=1", "a=" + std::string(kLimit - 6, 'x') + "&b=2");
  ASSERT_EQ(kLimit, request.body.size());
  EXPECT_EQ("q=[1]\nb=[2]\n", Agent_Output(request, {"q", "b"}));

  request.body = "a=" + std::string(kLimit - 5, 'x') + "&b=2";
  EXPECT_EQ("q=null\nb=null\n", Agent_Output(request, {"q", "b"}));
}

// The web server waits until the program has taken the body it was sent: a
// body left in the pipe or socket holds the answer back or cuts it short. So
// every body is read, up to 64 MiB, whether it is parsed or not, and never
// past the announced length. A body sent without a length (chunked) is read
// to its end and parsed within the same 1 MiB.
TEST(CgiAgent, ReadsTheWholeBodyItWasSent) {
  const char kForm[] = "application/x-www-form-urlencoded";
  const size_t kLimit = 1 << 20;
  const off_t kDrainLimit = 64 << 20;
  const std::string one_mib = "a=" + std::string(kLimit - 6, 'x') + "&b=2";
  const std::string over_one_mib = "a=" + std::string(kLimit - 5, 'x') + "&b=2";
  struct Case {
    const char* what;
    const char* method;
    const char* type;
    std::string body;
    bool unannounced;
    const char* length;  // null: the body's size
    off_t sparse_size;   // not 0: the body is this many zero bytes
    const char* expected;
  } cases[] = {
      {"form", "POST", kForm, "a=1&b=2", false, nullptr, 0, "q=[1]\nb=[2]\nread=7\n"},
      {"less announced than sent", "POST", kForm, "b=2&c=3", false, "3", 0, "q=[1]\nb=[2]\nread=3\n"},
      {"another type", "POST", "application/octet-stream", std::string(200 << 10, 'b'), false,
       nullptr, 0, "q=[1]\nb=null\nread=204800\n"},
      {"form over 1 MiB", "POST", kForm, over_one_mib, false, nullptr, 0,
       "q=null\nb=null\nread=1048577\n"},
      {"GET with a body", "GET", kForm, "b=2", false, nullptr, 0, "q=[1]\nb=null\nread=3\n"},
      {"chunked form", "POST", kForm, "a=1&b=2", true, nullptr, 0, "q=[1]\nb=[2]\nread=7\n"},
      {"chunked form of 1 MiB", "POST", kForm, one_mib, true, nullptr, 0,
       "q=[1]\nb=[2]\nread=1048576\n"},
      {"chunked form over 1 MiB", "POST", kForm, over_one_mib, true, nullptr, 0,
       "q=null\nb=null\nread=1048577\n"},
      {"chunked, another type", "POST", "text/plain", std::string(200 << 10, 'b'), true, nullptr,
       0, "q=[1]\nb=null\nread=204800\n"},
      {"form over 64 MiB", "POST", kForm, "", false, nullptr, kDrainLimit + 1,
       "q=null\nb=null\nread=67108864\n"},
      {"chunked over 64 MiB", "POST", "text/plain", "", true, nullptr, kDrainLimit + 1,
       "q=[1]\nb=null\nread=67108864\n"},
  };
  for (const Case& c : cases) {
    T_REQUEST request = Post_Request("q=1", c.body);
    request.method = c.method;
    request.type = c.type;
    request.unannounced = c.unannounced;
    request.length = c.length;
    request.sparse_size = c.sparse_size;
    EXPECT_EQ(c.expected, Agent_Output(request, {"q", "b"}, false, true)) << c.what;
  }
}

// A descriptor 0, 1 or 2 that the web server left closed would be handed to
// the next file the program opens, and the answer would be written into it.
TEST(CgiAgent, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  T_CHILD_RESULT child = Run_In_Child([] {
    setenv("REQUEST_METHOD", "GET", 1);
    setenv("QUERY_STRING", "a=1", 1);
    close(0);
    close(1);
    close(2);
    O_CGI_AGENT agent;
    struct stat null_st, st;
    if (stat("/dev/null", &null_st) != 0) _exit(9);
    for (int fd = 0; fd <= 2; ++fd)
      if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != null_st.st_rdev) _exit(10 + fd);
    _exit(agent.Get_Param("a") && open("/dev/null", O_RDONLY) > 2 ? 0 : 20);
  });
  EXPECT_EQ(0, child.m_nExitStatus);
}

TEST(CgiAgent, IntegerParameters) {
  T_REQUEST request;
  request.query =
      "plain=42&neg=-7&plus=%2B5&zero=0&lead=007&min=-2147483648&max=2147483647"
      "&over=2147483648&under=-2147483649&huge=99999999999999999999999&abc=abc&tail=1x"
      "&space=+5&trail=5+&hex=0x10&sign=-&empty=&dup=3&dup=x";
  struct Case {
    const char* name;
    const char* expected;  // "result/value", the value preset to -77
  } cases[] = {
      {"plain", "0/42"},        {"neg", "0/-7"},    {"plus", "0/5"},
      {"zero", "0/0"},          {"lead", "0/7"},    {"min", "0/-2147483648"},
      {"max", "0/2147483647"},  {"over", "0/0"},    {"under", "0/0"},
      {"huge", "0/0"},          {"abc", "0/0"},     {"tail", "0/0"},
      {"space", "0/0"},         {"trail", "0/0"},   {"hex", "0/0"},
      {"sign", "0/0"},          {"empty", "0/-77"}, {"dup", "0/3"},
      {"absent", "-1/-77"},
  };
  std::vector<std::string> names;
  std::string expected;
  for (const Case& c : cases) {
    names.push_back(c.name);
    expected += std::string(c.name) + "=" + c.expected + "\n";
  }
  EXPECT_EQ(expected, Agent_Output(request, names, true));
}

}  // namespace

// If-Match as a set reads it, against the entity tag "abc".
TEST(CgiAgent, IfMatchLetsThroughOnlyAMatchingTag) {
  const struct {
    const char* header;
    bool lets_through;
  } cases[] = {
      {"", true},  // no condition at all
      {" \t ", true},
      {"*", true},
      {" * ", true},
      {"\"abc\"", true},
      {"\"x\", \"abc\"", true},
      {"\"x\",\t\"abc\" ,", true},
      {", ,\"abc\"", true},
      {"\"abc,\", \"abc\"", true},  // a comma may stand inside a tag
      {"\"abd\"", false},
      {"\"ABC\"", false},
      {"abc", false},
      {"\"abc", false},
      {"W/\"abc\"", false},  // compared strongly: a weak tag never matches
      {"\"abc\"x", false},
      {"\"x\" \"abc\"", false},
      {"\"x, \"abc\"", false},
      {"*, \"abc\"", false},
      {"**", false},
      {"W/", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.lets_through, If_Match_Lets_Through(c.header, "\"abc\"")) << "[" << c.header << "]";
}
