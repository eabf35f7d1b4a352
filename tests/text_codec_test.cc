/*
 * Pins the text codec's behaviour by table. Each row runs one input through a codec function and
 * compares the result with the exact expected bytes, and the row's label appears in any failure
 * message. The encoder and decoder tables record byte by byte how ill-formed, truncated and
 * out-of-range input is treated. The path tests check that Escape_Path and Unescape_Path carry
 * commas, backslashes and every scalar value, and which paths Is_Storable_Path turns away.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/fake_nas.h"
#include "text/text_codec.h"

namespace {

// One table row: a label shown when the row fails, the input, and the exact expected output, which
// may hold NUL or ill-formed bytes.
struct T_CODEC_CASE {
  const char* m_pszWhat;
  std::string m_strIn;
  std::string m_strOut;
};

// The argument is taken by value, so the in-place codec functions change only this copy, and the
// result is copied out on return.
std::string Encoded(std::string text) { return UTF16BE_From_UTF8(text); }
std::string Decoded(std::string text) { return UTF8_From_UTF16BE(text); }


}  // namespace

TEST(TextCodec, EncoderCases) {
  // The encoder takes the length from the lead byte alone and masks each following byte to six
  // bits without checking it, reading 0 past the end. So "\xC3\x29" gives (0x03<<6)+0x29 = 0xE9,
  // and "a\xC3" gives 0xC0. A lone "\xF0" gives 0, written as a NUL byte. A lone "\xFD" gives
  // 1<<30, and its pair keeps only 20 bits of v - 0x10000: DBC0 DC00.
  const T_CODEC_CASE cases[] = {
      {"two-byte", "\xC3\xA9", "\\u00E9"},
      {"three-byte", "\xE6\x97\xA5\xE6\x9C\xAC", "\\u65E5\\u672C"},
      {"mixed", "Musik f\xC3\xBCr Kinder", "Musik f\\u00FCr Kinder"},
      {"four-byte", "\xF0\x9F\x8E\xB5", "\\uD83C\\uDFB5"},
      {"stray continuation", "\x80", "\\u0080"},
      {"overlong slash", "\xC0\xAF", "/"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\\uD800\\uDC00"},
      {"empty", "", ""},
      {"ASCII untouched", "a\\b,c\x7F", "a\\b,c\x7F"},
      {"surrogate value taken as it comes", "\xED\xA0\x80", "\\uD800"},
      {"five-byte form", "\xF8\x88\x80\x80\x80", "\\uDBC0\\uDC00"},
      {"six-byte form, top bit", "\xFD\x80\x80\x80\x80\x80", "\\uDBC0\\uDC00"},
      {"continuation bits not checked", "\xC3\x29", "\\u00E9"},
      {"truncated two-byte", "a\xC3", "a\\u00C0"},
      {"truncated three-byte", "\xE6\x97", "\\u65C0"},
      {"truncated four-byte lead only", "\xF0", std::string(1, '\0')},
      {"truncated six-byte lead only", "\xFD", "\\uDBC0\\uDC00"},
  };
  for (const T_CODEC_CASE& c : cases) EXPECT_EQ(c.m_strOut, Encoded(c.m_strIn)) << c.m_pszWhat;
}

TEST(TextCodec, DecoderCases) {
  const T_CODEC_CASE cases[] = {
      {"pair", "\\uD83C\\uDFB5", "\xF0\x9F\x8E\xB5"},
      {"lower-case digits", "\\u00e9", "\xC3\xA9"},
      {"non-digit counts 0", "\\u00G9", "\x09"},
      {"backslash before other", "a\\qb", "aqb"},
      {"two backslashes", "a\\\\b", "a\\b"},
      {"backslash before comma", "\\,", ","},
      {"two characters after a first half skipped",
       "\\uD83Cxx\\uDFB5", "\xF0\x9F\x83\x9F" "B5"},
      {"low half first is also a first half", "\\uDC00\\uDC00", "\xF0\x90\x80\x80"},
      {"non-ASCII byte counts 0", "\\u01\xC3" "9", "\xC4\x89"},
      {"plain bytes copied", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"empty", "", ""},
      {"short escape", "\\u12", "\xE1\x88\x80"},
      {"bare \\u at end", "a\\u", std::string("a\0", 2)},
      {"first half alone", "\\uD83C", "\xF0\x9F\x80\x80"},
      {"first half, short second", "\\uD83C\\uDF", "\xF0\x9F\x8C\x80"},
      {"first half, two characters only", "\\uD83Cxx", "\xF0\x9F\x80\x80"},
      {"lone final backslash dropped", "abc\\", "abc"},
      {"only a backslash", "\\", ""},
  };
  for (const T_CODEC_CASE& c : cases) EXPECT_EQ(c.m_strOut, Decoded(c.m_strIn)) << c.m_pszWhat;
}

TEST(TextCodec, ReplaceAndTrim) {
  struct {
    std::string m_strIn, m_strFrom, m_strTo, m_strOut;
  } replaces[] = {
      {"a\\\\b", "\\", "\\\\", "a\\\\\\\\b"},
      {"a,b,,", ",", "&comma;", "a&comma;b&comma;&comma;"},
      {"aaa", "aa", "b", "ba"},
      {"x&comma;y", "&comma;", ",", "x,y"},
      {"abc", "z", "y", "abc"},
      {"abab", "ab", "", ""},
  };
  // Replace must both return the result and leave it in its argument. Matching resumes after each
  // hit, so "aaa" gives "ba".
  for (auto& r : replaces) {
    std::string text = r.m_strIn;
    EXPECT_EQ(r.m_strOut, Replace(text, r.m_strFrom, r.m_strTo)) << r.m_strIn;
    EXPECT_EQ(r.m_strOut, text);
  }

  // Only the six C-locale spaces are removed; the bytes 0xA0 and 0x85 stay.
  const T_CODEC_CASE trims[] = {
      {"CR LF", "name\r\n", "name"},
      {"all six", " \t\n\v\f\rx \t\n\v\f\r", "x"},
      {"inner kept", " a b ", "a b"},
      {"A0 kept", "x\xA0", "x\xA0"},
      {"85 kept", "\x85x", "\x85x"},
      {"only blanks", " \t\r\n", ""},
      {"empty", "", ""},
  };
  for (const T_CODEC_CASE& c : trims) {
    std::string text = c.m_strIn;
    EXPECT_EQ(c.m_strOut, Trim(text)) << c.m_pszWhat;
  }
}

TEST(TextCodec, EscapedPath) {
  const std::string path = "/volume1/a,b\\c\xC3\xA9";
  // The comma becomes "&comma;" and the backslash is doubled before encoding, so neither is read
  // as escape syntax on the way back.
  const std::string stored = Escape_Path(path);
  EXPECT_EQ("/volume1/a&comma;b\\\\c\\u00E9", stored);
  EXPECT_EQ(path, Unescape_Path(stored));

  // A path that already holds "&comma;" comes back with a real comma, which is why
  // Is_Storable_Path refuses such paths.
  EXPECT_EQ("/a,b", Unescape_Path(Escape_Path("/a&comma;b")));
}

TEST(TextCodec, StorablePathsReadBackAsThemselves) {
  const struct {
    std::string m_strPath;
    bool m_bStorable;
  } cases[] = {
      {"/volume1/a,b\\c\xC3\xA9", true},
      {" /volume1/a\r\nb\t ", true},
      {std::string("/a\0b", 4), false},
      {"/a&comma;b", false},
      {"/a\xC0\xAF..", false},
      {"/a\xC0l", false},
      {"/a\x80", false},
      {"/a\xE6\x97", false},
      {"/a\xC0", false},
  };
  // CR, LF and white space at the ends are stored as escapes, so those paths pass. NUL stays a raw
  // byte in the stored form and fails. Each ill-formed tail reads back as other text: C0 AF
  // becomes a slash, C0 'l' becomes an escaped comma, and a lone C0 becomes NUL.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_strPath);
    EXPECT_EQ(c.m_bStorable, Is_Storable_Path(c.m_strPath));
  }
}

TEST(TextCodec, EveryCharacterRoundTrips) {
  std::string all;
  // Every scalar value except the surrogates, which the decoder would take as the first half of a
  // pair.
  for (uint32_t v = 0; v <= 0x10FFFF; ++v)
    if (v < 0xD800 || v > 0xDFFF) all += Utf8_Of(v);
  // The one backslash is removed because the plain decoder takes it as the start of an escape;
  // only Escape_Path doubles it.
  all.erase(all.find('\\'), 1);
  // The comparison sits inside EXPECT_TRUE, so a failure prints no strings of millions of bytes.
  EXPECT_TRUE(Decoded(Encoded(all)) == all);

  // Only the escaped path protects backslashes and commas.
  all += "\\u0041\\,&comma,;";

  const std::string stored = Escape_Path(all);
  bool ascii = true;
  // Every stored byte must be below 0x80, and no comma may remain. The NUL from U+0000 stays a raw
  // byte, since only C spaces at the ends are escaped.
  for (unsigned char c : stored) ascii = ascii && c < 0x80;
  EXPECT_TRUE(ascii);
  EXPECT_EQ(std::string::npos, stored.find(','));
  EXPECT_TRUE(Unescape_Path(stored) == all);
}

TEST(TextCodec, InvalidUtf8DoesNotComeBackUnchanged) {
  // The lone 0x80 is encoded as U+0080 and comes back in its two-byte form.
  EXPECT_EQ("\xC2\x80", Decoded(Encoded("\x80")));
}
