/*
 * Tables pinning the UTF-8 checks: which texts Is_Valid_Utf8 accepts and what Repaired_Utf8 makes
 * of them, which pass Is_Plain_Text, and which Is_Plain_Shown_Text refuses. The replacement counts
 * follow the maximal-subpart rule. There is one replacement for each run that could still have
 * been completed, and one for each byte that can neither start nor continue a sequence at that
 * point.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace {

// The bytes Repaired_Utf8 inserts for each ill-formed part, so expected strings can be built by
// concatenation.
const std::string kFFFD = "\xEF\xBF\xBD";

}  // namespace

TEST(Utf8, WellFormedOrNot) {
  // A lead's second byte is checked against a narrowed range, so overlong, surrogate and
  // over-range forms fail at that byte and each byte is replaced on its own: ED A0 80 gives three
  // replacements. A lead followed by one fitting continuation and then the end or a
  // non-continuation is a single part, so "a\xE6\x97" and "\xE6\x97x" each give one replacement
  // for E6 97.
  const struct {
    const char* m_pszWhat;
    std::string m_strText;
    bool m_bValid;
    std::string m_strRepaired;  // as a browser decodes it
  } cases[] = {
      {"empty", "", true, ""},
      {"ASCII and a NUL", std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"two, three and four bytes", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB5", true,
       "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB5"},
      {"edges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       true, "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"overlong slash", "/a\xC0\xAF", false, "/a" + kFFFD + kFFFD},
      {"overlong dot dot", "\xC0\xAE\xC0\xAE", false, kFFFD + kFFFD + kFFFD + kFFFD},
      {"overlong NUL", "\xC0\x80", false, kFFFD + kFFFD},
      {"overlong three bytes", "\xE0\x80\xAF", false, kFFFD + kFFFD + kFFFD},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false, kFFFD + kFFFD + kFFFD + kFFFD},
      {"surrogate", "\xED\xA0\x80", false, kFFFD + kFFFD + kFFFD},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, kFFFD + kFFFD + kFFFD + kFFFD},
      {"stray continuation", "a\x80z", false, "a" + kFFFD + "z"},
      {"lead without its end", "a\xE6\x97", false, "a" + kFFFD},
      {"lead before ASCII", "\xE6\x97x", false, kFFFD + "x"},
      {"dangling lead before a comma", "\xC0l", false, kFFFD + "l"},
      {"bytes that never start UTF-8", "\xF8\x88\x80\x80\x80\xFF", false,
       kFFFD + kFFFD + kFFFD + kFFFD + kFFFD + kFFFD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    EXPECT_EQ(c.m_bValid, Is_Valid_Utf8(c.m_strText));
    EXPECT_EQ(c.m_strRepaired, Repaired_Utf8(c.m_strText));
  }
}

TEST(Utf8, PlainTextHasNoControlCharacters) {
  // Is_Plain_Text looks at bytes, not characters. The C1 controls are encoded as 0xC2 followed by
  // 0x80 to 0x9F, with no byte below 0x20, so they pass, while ill-formed text fails even without
  // a control byte.
  const struct {
    std::string m_strText;
    bool m_bPlain;
  } cases[] = {
      {"", true},
      {"Living room", true},
      {"/Fotos K\xC3\xB6ln & Co, \xF0\x9F\x8E\xB5", true},
      {"\xC2\x80\xC2\x9F", true},  // C1 controls are characters like any other
      {std::string("a\0b", 3), false},
      {"a\tb", false},
      {"a\nb", false},
      {"a\rb", false},
      {"a\x1F", false},
      {"a\x7F", false},
      {"/a\xC0\xAF", false},
      {"\xC0\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_strText);
    EXPECT_EQ(c.m_bPlain, Is_Plain_Text(c.m_strText));
  }
}

// What the owner types as a name or a path: plain text without the
// characters that make it show as another text or break its line elsewhere.
TEST(Utf8, PlainShownTextRefusesHiddenFormatting) {
  // Each accepted row sits just outside a refused range: U+00A0 after U+009F, U+2027 and U+202F
  // around U+2028 to U+202E, U+2065 and U+206A around U+2066 to U+2069, and U+FEFE beside U+FEFF.
  // A range widened or narrowed by one shows up here.
  const struct {
    std::string m_strText;
    bool m_bShown;
  } cases[] = {
      {"", true},
      {"Fotos K\xC3\xB6ln", true},
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},  // Hebrew letters are fine
      {"a\xC2\xA0" "b", true},              // U+00A0, just past the C1 controls
      {"a\xE2\x80\xA7", true},               // U+2027
      {"a\xE2\x80\xAF", true},               // U+202F
      {"a\xE2\x81\xA5", true},               // U+2065
      {"a\xE2\x81\xAA", true},               // U+206A
      {"a\xEF\xBB\xBE", true},               // U+FEFE
      {"a\xC2\x80", false},                  // U+0080
      {"a\xC2\x9F", false},                  // U+009F
      {"a\xE2\x80\xA8", false},              // U+2028
      {"a\xE2\x80\xA9", false},              // U+2029
      {"\xE2\x80\xAA" "a", false},            // U+202A
      {"\xE2\x80\xAE" "TAC", false},          // U+202E
      {"a\xE2\x81\xA6", false},              // U+2066
      {"a\xE2\x81\xA9", false},              // U+2069
      {"\xEF\xBB\xBF" "a", false},            // U+FEFF
      {"a\tb", false},
      {"/a\xC0\xAF", false},
  };
  // Tab and ill-formed rows fail in Is_Plain_Text before the hidden-format check runs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_strText);
    EXPECT_EQ(c.m_bShown, Is_Plain_Shown_Text(c.m_strText));
  }
}
