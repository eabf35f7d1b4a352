/*
 * Holds the streaming JSON writer (Json_Begin, Json_Key, Json_String, Json_Int, Json_Bool and
 * Json_End over a T_JSON_STREAM) to json-c's json_object_to_json_string output for the same
 * values, and checks both escaping modes of Append_Json_Text. Streamed runs a writing lambda
 * against a memory stream and returns the bytes. Expect_Same_Strings hands the same texts to
 * json-c after Repaired_Utf8, as the program does, so any difference in escaping, spacing or
 * invalid-byte handling fails. Inputs come from exhaustive one- and two-byte sets, a sweep of
 * every byte over every position of two eight-byte blocks, and seeded random text.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "response/json_writer.h"
#include "standin/private_writer.h"
#include "tests/fake_nas.h"
#include "text/utf8.h"

namespace {

// What the writer gives for the values `write` writes into one stream.
template <typename F>
std::string Streamed(F write) {
  char* data = nullptr;
  size_t size = 0;
  // open_memstream allocates data itself and sets data and size on close, so the text is copied
  // only after fclose and the buffer is then released with free.
  FILE* file = open_memstream(&data, &size);
  T_JSON_STREAM out;
  out.m_pOut = file;
  write(out);
  fclose(file);
  std::string text(data, size);
  free(data);
  return text;
}

// Both renderings of an array of strings: the writer's, and json-c's of the
// same strings as the program hands them to json-c (repaired first).
void Expect_Same_Strings(const std::vector<std::string>& texts) {
  const std::string streamed = Streamed([&](T_JSON_STREAM& out) {
    Json_Begin(out, '[');
    for (const std::string& text : texts) Json_String(out, text);
    Json_End(out, ']');
  });
  json_object* array = json_object_new_array();
  for (const std::string& text : texts)
    json_object_array_add(array, json_object_new_string(Repaired_Utf8(text).c_str()));
  EXPECT_EQ(json_object_to_json_string(array), streamed);
  // One put on the array frees it together with every string added to it.
  json_object_put(array);
}

// A random text of `length` characters: mostly ASCII (control characters,
// quotes, slashes and backslashes included), some two-, three- and
// four-byte characters, and with `bytes` true also any byte at all.
std::string Random_Text(std::mt19937& random, size_t length, bool bytes) {
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    const unsigned kind = random() % 10;
    if (bytes && kind == 0) {
      text += static_cast<char>(random() % 256);
    } else if (kind < 6) {
      text += static_cast<char>(random() % 128);
    } else {
      uint32_t v;
      // Kind 6 gives two-byte characters (0x80 to 0x7FF), kinds 7 and 8 three-byte ones (0x800 to
      // 0xFFFF), and kind 9 four-byte ones (0x10000 to 0x10FFFF); with bytes false, kind 0 falls
      // to the ASCII branch.
      do v = kind == 6 ? 0x80 + random() % 0x780 : kind < 9 ? 0x800 + random() % 0xF800
                                                           : 0x10000 + random() % 0x100000;
      while (v >= 0xD800 && v <= 0xDFFF);
      text += Utf8_Of(v);
    }
  }
  return text;
}

}  // namespace

TEST(JsonWriter, StringsAsJsonCWritesThem) {
  EXPECT_EQ("[ \"a\\/b \\\"c\\\" \\\\ \\u001f\\t\xC3\xA9\xEF\xBF\xBD\" ]",
            Streamed([](T_JSON_STREAM& out) {
              Json_Begin(out, '[');
              Json_String(out, "a/b \"c\" \\ \x1F\t\xC3\xA9\xC3");
              Json_End(out, ']');
            }));

  std::vector<std::string> singles, pairs;
  // Every byte alone, every byte between two letters, and all 65536 byte pairs, which covers each
  // lead byte followed by each possible next byte.
  for (int a = 0; a < 256; ++a) {
    singles.push_back(std::string(1, static_cast<char>(a)));
    singles.push_back("x" + std::string(1, static_cast<char>(a)) + "y");
    for (int b = 0; b < 256; ++b) {
      const char pair[] = {static_cast<char>(a), static_cast<char>(b)};
      pairs.emplace_back(pair, 2);
    }
  }
  Expect_Same_Strings(singles);
  Expect_Same_Strings(pairs);

  // Plain text is copied eight bytes at a time: every byte at every place
  // of such a block, and across two.
  std::vector<std::string> placed;
  for (int a = 0; a < 256; ++a)
    for (size_t at = 0; at < 17; ++at)
      placed.push_back(std::string(at, 'a') + static_cast<char>(a) + std::string(16 - at, 'b'));
  Expect_Same_Strings(placed);

  // A fixed seed gives the same 2000 texts on every run, so a failure can be repeated.
  std::mt19937 random(20240501);
  std::vector<std::string> utf8, bytes;
  for (int i = 0; i < 2000; ++i) {
    utf8.push_back(Random_Text(random, random() % 40, false));
    bytes.push_back(Random_Text(random, random() % 40, true));
  }
  // The texts built without stray bytes must already be valid UTF-8, so they test escaping alone,
  // while the byte texts also test repair.
  for (const std::string& text : utf8) ASSERT_TRUE(Is_Valid_Utf8(text));
  Expect_Same_Strings(utf8);
  Expect_Same_Strings(bytes);
}

// The writer must match json-c for nested containers, empty objects and arrays, keys in the order
// added, negative numbers and the largest int.
TEST(JsonWriter, NestedValuesAsJsonCWritesThem) {
  json_object* list = json_object_new_array();
  for (int i = 0; i < 3; ++i) {
    json_object* entry = json_object_new_object();
    json_object_object_add(entry, "ip", json_object_new_string("10.0.0.1"));
    json_object_object_add(entry, "count", json_object_new_int(i - 1));
    json_object_object_add(entry, "isenable", json_object_new_boolean(i % 2));
    json_object_object_add(entry, "none", json_object_new_array());
    json_object_array_add(list, entry);
  }
  json_object* answer = json_object_new_object();
  json_object_object_add(answer, "success", json_object_new_boolean(1));
  json_object_object_add(answer, "empty", json_object_new_object());
  json_object_object_add(answer, "IPList", list);
  json_object_object_add(answer, "max", json_object_new_int(2147483647));

  EXPECT_EQ(json_object_to_json_string(answer), Streamed([](T_JSON_STREAM& out) {
              Json_Begin(out, '{');
              Json_Key(out, "success");
              Json_Bool(out, true);
              Json_Key(out, "empty");
              Json_Begin(out, '{');
              Json_End(out, '}');
              Json_Key(out, "IPList");
              Json_Begin(out, '[');
              for (int i = 0; i < 3; ++i) {
                Json_Begin(out, '{');
                Json_Key(out, "ip");
                Json_String(out, "10.0.0.1");
                Json_Key(out, "count");
                Json_Int(out, i - 1);
                Json_Key(out, "isenable");
                Json_Bool(out, i % 2);
                Json_Key(out, "none");
                Json_Begin(out, '[');
                Json_End(out, ']');
                Json_End(out, '}');
              }
              Json_End(out, ']');
              Json_Key(out, "max");
              Json_Int(out, 2147483647);
              Json_End(out, '}');
            }));
  json_object_put(answer);
}

TEST(JsonWriter, TextForHandWrittenAnswers) {
  const struct {
    std::string m_strText;
    std::string m_strJsonC, m_strPlain;
  } cases[] = {
      {"/Music", "\\/Music", "/Music"},
      {std::string("a\0b", 3), "a", "a\\u0000b"},
      {"K\xC3\xB6ln \xFF", "K\xC3\xB6ln \xEF\xBF\xBD", "K\xC3\xB6ln \xEF\xBF\xBD"},
      {"\"\x7F\r", "\\\"\x7F\\r", "\\\"\x7F\\r"},
  };
  for (const auto& c : cases) {
    std::string json_c, plain;
    Append_Json_Text(json_c, c.m_strText, true);
    Append_Json_Text(plain, c.m_strText, false);
    EXPECT_EQ(c.m_strJsonC, json_c);
    EXPECT_EQ(c.m_strPlain, plain);
  }
}
