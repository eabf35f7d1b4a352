#include <gtest/gtest.h>

#include <string>

#include "renderer/blacklist.h"
#include "tests/test_vocabulary.h"

namespace {

std::string Block(const std::string& ip) { return "{\"ip\":\"" + ip + "\",\"enable\":false}"; }
std::string Allow(const std::string& ip) { return "{\"ip\":\"" + ip + "\",\"enable\":true}"; }

}  // namespace

TEST(Blacklist, MergesChangesIntoTheCurrentValue) {
  const std::string A = "192.168.1.20", B = "192.168.1.31", C = "10.0.0.7";
  const std::string cases[][3] = {
      // current value, blacklist, result
      {"", "[" + Block(A) + "]", A + ","},
      {A + "," + B + ",", "[" + Allow(B) + "]", A + ","},
      {A + "," + B, "[]", A + "," + B + ","},
      {A + ",," + B + ",", "[]", A + ",," + B + ","},
      {",", "[]", ","},
      {"", "[]", ""},
      {A + "," + A + ",", "[" + Block(A) + "]", A + "," + A + ","},
      {A + "," + A + ",", "[" + Allow(A) + "]", ""},
      {A + ",", "[" + Allow(C) + "]", A + ","},
      {A + ",", "[" + Block(B) + "," + Block(C) + "]", A + "," + B + "," + C + ","},
      {A + ",", "[" + Block(" " + A) + "]", A + ", " + A + ","},
      {"", "[" + Block(A) + "," + Allow(A) + "]", ""},
      {A + ",", "[" + Allow(A) + "," + Block(A) + "]", A + ","},
      {B + "," + A + ",", "[" + Allow(B) + "," + Block(B) + "]", A + "," + B + ","},
      {"", "[{\"ip\":\"" + A + "\"}]", A + ","},
      {"", "[{\"ip\":5,\"enable\":false}]", "5,"},
      {"", "[{\"ip\":\"" + A + "\",\"enable\":false,\"name\":\"tv\"}]", A + ","},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0] + " + " + c[1]);
    EXPECT_EQ(c[2], Parse_Blacklist(c[0], c[1]));
  }
}

TEST(Blacklist, MalformedChangesAnswer5301) {
  for (const std::string& blacklist : MALFORMED_BLACKLISTS) {
    SCOPED_TRACE(blacklist);
    EXPECT_FALSE(Parse_Blacklist("10.0.0.1,", blacklist).has_value());
  }
}

// The page's own form is read without json-c. It must mean what json-c
// makes of it: each text below is merged once as it stands and once with
// a member that json-c ignores but the plain reader does not take, which
// sends it to json-c.
TEST(Blacklist, PlainFormMeansWhatJsonCReads) {
  const std::string current = "10.0.0.1,10.0.0.2,,10.0.0.1,";
  EXPECT_EQ(current, Parse_Blacklist(current, " [ ] ").value_or("malformed"));
  const char* const cases[] = {
      "[{\"ip\":\"10.0.0.1\",\"enable\":true}]",
      "[{\"ip\":\"10.0.0.3\"},{\"enable\":false,\"ip\":\"10.0.0.2\"}]",
      "\n[ {\"ip\" : \"\" , \"enable\" : true } ,\r\n\t{ \"ip\":\" 10.0.0.1\"} ]\n",
      "[{\"ip\":\"x\",\"enable\":false},{\"ip\":\"x\",\"enable\":true},"
      "{\"ip\":\"10.0.0.1\",\"enable\":true},{\"ip\":\"10.0.0.1\",\"enable\":false}]",
  };
  for (const char* plain : cases) {
    SCOPED_TRACE(plain);
    std::string other = plain;
    for (size_t at = 0; (at = other.find("\"ip\"", at)) != std::string::npos; at += 10)
      other.insert(at, "\"x\":null,");
    EXPECT_EQ(Parse_Blacklist(current, other), Parse_Blacklist(current, plain));
  }
  // Near misses of the plain form are json-c's to judge.
  const struct {
    const char* m_pszText;
    std::string m_strResult;  // empty: answered 5301
  } near[] = {
      {"[{\"ip\":\"10.0.0.9\",\"enable\":1}]", current},
      {"[{\"ip\":\"10.0.0.9\",\"enable\":0}]", current + "10.0.0.9,"},
      {"[{\"ip\":\"10\\u002e0.0.9\"}]", current + "10.0.0.9,"},
      {"[{\"ip\":\"a\",\"ip\":\"b\"}]", current + "b,"},
      {"[{\"ip\":\"10.0.0.9\"}] x", current + "10.0.0.9,"},
      {"[{\"ip\":\"10.0.0.9\"},]", current + "10.0.0.9,"},
      {"[{\"ip\":\"10.0.0.9\"}", ""},
  };
  for (const auto& c : near) {
    SCOPED_TRACE(c.m_pszText);
    EXPECT_EQ(c.m_strResult.empty() ? "malformed" : c.m_strResult,
              Parse_Blacklist(current, c.m_pszText).value_or("malformed"));
  }
}
