#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "renderer/blacklist.h"
#include "renderer/blacklist_merge.h"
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

// The changes are read without json-c wherever their form allows, so a
// large request costs no tree of objects. They must mean what json-c makes
// of them: each text below is merged once as it stands and once with a
// comment after its opening bracket, which only json-c reads. The texts
// span the forms read without json-c, those that are malformed either way,
// and those left to json-c.
TEST(Blacklist, ReadWithoutJsonCAsJsonCReads) {
  const std::string current = "10.0.0.1,10.0.0.2,,10.0.0.1,";
  EXPECT_EQ(current, Parse_Blacklist(current, " [ ] ").value_or("malformed"));
  const char* const cases[] = {
      "[{\"ip\":\"10.0.0.1\",\"enable\":true}]",
      "[{\"ip\":\"10.0.0.3\"},{\"enable\":false,\"ip\":\"10.0.0.2\"}]",
      "\n[ {\"ip\" : \"\" , \"enable\" : true } ,\r\n\t{ \"ip\":\" 10.0.0.1\"} ]\n",
      "[{\"ip\":\"x\",\"enable\":false},{\"ip\":\"x\",\"enable\":true},"
      "{\"ip\":\"10.0.0.1\",\"enable\":true},{\"ip\":\"10.0.0.1\",\"enable\":false}]",
      "[{\"x\":null,\"ip\":\"10.0.0.9\",\"name\":\"tv \\\"1\\\"\",\"seen\":[1,-2.5e3,{\"a\":[]}],"
      "\"on\":true,\"off\":false,\"no\":{}}]",
      "[{\"ip\":\"10\\u002e0.0.9\"},{\"ip\":\"K\\u00F6ln\\/\\u4e2d\\\\\\\"\"}]",
      "[{\"ip\":5},{\"ip\":-12},{\"ip\":0},{\"ip\":true},{\"ip\":false,\"enable\":true}]",
      "[{\"ip\":\"a\",\"enable\":null},{\"ip\":\"10.0.0.1\",\"enable\":true,\"enable\":false}]",
      "[{\"ip\":\"a\",\"ip\":\"10.0.0.2\",\"enable\":true}]",
      "[{\"ip\":\"10.0.0.9\"} , ]",
      "[{\"ip\":\"caf\xC3\xA9\"}]",
      // Malformed, with or without json-c.
      "[{\"ip\":null}]",
      "[{\"ip\":\"a\",\"ip\":null}]",
      "[{}]",
      "[5,{\"ip\":\"a\"}]",
      "[[{\"ip\":\"a\"}],{\"ip\":\"a\"}]",
      "[{\"ip\":\"a\"},{\"enable\":true}]",
      "[{\"ip\":\"a\\u002cb\"}]",
      "[{\"ip\":\"a\\nb\"}]",
      "[{\"ip\":\"a\\u0000b\"}]",
      "[{\"ip\":\"a\x7F\"}]",
      "[{\"ip\":\"a\xC0\xAE\"}]",
      "[{\"ip\":\"a\\x41\"}]",
      "[{\"ip\":\"a\",\"x\":tru}]",
      "[{\"ip\":\"a\"}",
      "[,]",
      // Left to json-c.
      "[{\"ip\":-0},{\"ip\":1.50},{\"ip\":007},{\"ip\":12345678901234567890}]",
      "[{\"ip\":\"\\ud83d\\ude00\"},{\"ip\":\"\\ud800\"}]",
      "[{\"ip\":\"a\"}] x",
      "[{\"ip\":\"a\"}]]",
      "[{\"ip\":\"a\",\"x\":True,\"y\":1.,\"z\":1e400}]",
      "[{\"ip\":\"a\",\"enable\":\"yes\"},{\"ip\":\"b\",\"enable\":1},"
      "{\"ip\":\"c\",\"enable\":0.0}]",
      "[{'ip':'a'},{\"ip\":\"b\",}]",
      "[{\"\\u0069p\":\"a\"}]",
      "[{\"ip\":{\"a\":1}},{\"ip\":[1]}]",
      "[{\"ip\":\"a\x01b\"},{\"ip\":\"c\td\"}]",
      "\f[{\"ip\":\"a\"}]",
      "[{\"ip\":\"a\",\"x\":[[[[[[[[[[[[1]]]]]]]]]]]]}]",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    std::string commented = text;
    commented.insert(commented.find('[') + 1, "/**/");
    EXPECT_EQ(Parse_Blacklist(current, commented), Parse_Blacklist(current, text));
  }
  const struct {
    const char* m_pszText;
    std::string m_strResult;  // empty: answered 5301
  } cases_with_results[] = {
      {"[{\"ip\":\"10.0.0.9\",\"enable\":1}]", current},
      {"[{\"ip\":\"10.0.0.9\",\"enable\":0}]", current + "10.0.0.9,"},
      {"[{\"ip\":\"10\\u002e0.0.9\"}]", current + "10.0.0.9,"},
      {"[{\"ip\":\"a\",\"ip\":\"b\"}]", current + "b,"},
      {"[{\"ip\":\"10.0.0.9\"}] x", current + "10.0.0.9,"},
      {"[{\"ip\":\"10.0.0.9\"},]", current + "10.0.0.9,"},
      {"[{\"ip\":-0,\"seen\":[\"x\",{}]}]", current + "0,"},
      {"[{\"ip\":\"10.0.0.9\"}", ""},
      {"[{\"ip\":\"a\\u002cb\"}]", ""},
  };
  for (const auto& c : cases_with_results) {
    SCOPED_TRACE(c.m_pszText);
    EXPECT_EQ(c.m_strResult.empty() ? "malformed" : c.m_strResult,
              Parse_Blacklist(current, c.m_pszText).value_or("malformed"));
  }
}

// json-c's tree takes some hundred times its text: a long text goes to it
// only in forms read without it, anything else over 64 KiB is answered
// 5301.
TEST(Blacklist, LongTextsOnlyInFormsReadWithoutJsonC) {
  std::string changes;
  for (int i = 0; changes.size() < 70000; ++i)
    changes +=
        "{\"ip\":\"10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\"},";
  changes.pop_back();
  const std::optional<std::string> read = Parse_Blacklist("", "[" + changes + "]");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(0, read->compare(0, 18, "10.1.0.0,10.1.0.1,"));
  // A comment only json-c reads: within 64 KiB its reading, past them 5301.
  const std::string within = changes.substr(0, changes.rfind("},", 60000) + 1);
  EXPECT_EQ(Parse_Blacklist("", "[" + within + "]"), Parse_Blacklist("", "[/**/" + within + "]"));
  EXPECT_FALSE(Parse_Blacklist("", "[/**/" + changes + "]").has_value());
}

// The merge reads the current value without keeping its elements; on a
// long list with duplicates it must still do exactly what the changes do
// to the list one at a time.
TEST(Blacklist, LongListMergesAsTheListItDescribes) {
  std::vector<std::string> list;
  for (int i = 0; i < 30000; ++i)
    list.push_back("10.1." + std::to_string(i % 20000 / 256) + "." + std::to_string(i % 256));
  list.insert(list.begin() + 7, "");
  std::string current;
  for (const std::string& address : list) current += address + ",";
  current += "10.9.9.9";  // a last piece without its comma
  list.push_back("10.9.9.9");
  const struct {
    std::string m_strIp;
    bool m_bEnable;
  } changes[] = {
      {"10.1.0.5", true},     {"10.1.0.5", false},  {"10.1.3.7", true},  {"", true},
      {"10.1.78.31", false},  {"192.168.0.1", false}, {"192.168.0.2", false},
      {"192.168.0.1", true},  {"10.9.9.9", true},   {"10.1.0.9", false}, {"172.16.0.1", true},
  };
  std::string blacklist = "[";
  for (const auto& change : changes) {
    blacklist += std::string(blacklist.size() > 1 ? "," : "") + "{\"ip\":\"" + change.m_strIp +
                 "\",\"enable\":" + (change.m_bEnable ? "true}" : "false}");
    const bool listed = std::find(list.begin(), list.end(), change.m_strIp) != list.end();
    if (change.m_bEnable)
      list.erase(std::remove(list.begin(), list.end(), change.m_strIp), list.end());
    else if (!listed)
      list.push_back(change.m_strIp);
  }
  std::string expected;
  for (const std::string& address : list) expected += address + ",";
  EXPECT_TRUE(expected == Parse_Blacklist(current, blacklist + "]"));
}

// The set of blocked addresses holds exactly the comma-ended elements of
// its value, also for texts of up to three bytes (kept apart from the
// table), for a text that spans two elements and their comma, and when
// the table has a single slot to spare.
TEST(AddressSet, HoldsExactlyTheCommaEndedElements) {
  const struct {
    std::string m_strValue;
    std::vector<std::string> m_vIn, m_vOut;
  } cases[] = {
      {"", {}, {"", "a", "abcd"}},
      {",a,,\xFF\xFF,abc,\x01\x02\x03,", {"", "a", "\xFF\xFF", "abc", "\x01\x02\x03"},
       {"b", "ab", "\xFF", "abd", "\x01\x02", ",", "a,", "abcd"}},
      {"1.1.1.1,2.2.2.2,3.3.3.3", {"1.1.1.1", "2.2.2.2"},
       {"3.3.3.3", "1.1.1.1,2.2.2.2", "1.1.1", "1.1.1.1 ", "2.2.2.2,", "1.1.1.1,2"}},
      {"1A2n,$,", {"1A2n", "$"}, {"1A2m", "1A2n,", "1A2n,$"}},
      {std::string("a\0bcd,a\0b,", 10), {std::string("a\0bcd", 5), std::string("a\0b", 3)},
       {"a", std::string("a\0bc", 4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_strValue);
    T_ADDRESS_SET set(c.m_strValue);
    For_Each_Element(c.m_strValue, COMMA_ENDED,
                     [&set](std::string_view element) { set.Insert(element); });
    for (const std::string& text : c.m_vIn) EXPECT_TRUE(set.Contains(text)) << text;
    for (const std::string& text : c.m_vOut) EXPECT_FALSE(set.Contains(text)) << text;
  }

  // Many addresses, each given twice: the second insert finds the first.
  auto address = [](const char* prefix, int i) {
    return prefix + std::to_string(i / 200) + "." + std::to_string(i % 200);
  };
  std::string value;
  for (int i = 0; i < 40000; ++i)
    value += address("192.168.", i) + "," + address("192.168.", i) + ",";
  T_ADDRESS_SET set(value);
  size_t added = 0;
  For_Each_Element(value, COMMA_ENDED,
                   [&](std::string_view element) { added += set.Insert(element); });
  EXPECT_EQ(40000u, added);
  for (int i = 0; i < 40000; ++i) {
    EXPECT_TRUE(set.Contains(address("192.168.", i)));
    EXPECT_FALSE(set.Contains(address("192.169.", i)));
  }
}
