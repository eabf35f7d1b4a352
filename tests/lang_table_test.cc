/*
 * Checks that T_Lang_Table maps each code in kRows to its partner in both directions, and that
 * codes not found in the column being searched come back unchanged. Both To_ helpers pass a copy
 * to the translation calls, and the last test shows that those calls rewrite the string they are
 * given and return it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/lang_table.h"

namespace {

// Each row pairs a code on the TEV side (left) with its code on the KVX side (right). Each column
// must hold 18 distinct codes, matching m_cLangs.
const char* const kRows[][2] = {
    {"de-DE", "de"}, {"en-US", "en"}, {"fr-FR", "fr"}, {"it-IT", "it"},  {"nl-NL", "nl"},
    {"pl", "pl"},    {"ru-RU", "ru"}, {"ja-JP", "ja"}, {"zh-CN", "zhs"}, {"zh-TW", "zht"},
    {"ko-KR", "ko"}, {"cs", "cz"},    {"sv", "sv"},    {"da", "da"},     {"no", "no"},
    {"fi", "fi"},    {"pt", "pt"},    {"es", "es"},
};

// The code is taken by value, so the in-place translation changes a copy and the caller's row
// stays as it was for comparison.
std::string To_KVX(std::string code) { return T_Lang_Table::KVX_From_TEV(code); }
std::string To_TEV(std::string code) { return T_Lang_Table::TEV_From_KVX(code); }

}  // namespace

TEST(LangTable, EveryRowTranslatesBothWaysAndRoundTrips) {
  ASSERT_EQ(18, T_Lang_Table::m_cLangs);
  std::set<std::string> tev, kvx;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row[0]);
    EXPECT_EQ(row[1], To_KVX(row[0]));
    EXPECT_EQ(row[0], To_TEV(row[1]));
    EXPECT_EQ(row[0], To_TEV(To_KVX(row[0])));
    EXPECT_EQ(row[1], To_KVX(To_TEV(row[1])));
    tev.insert(row[0]);
    kvx.insert(row[1]);
  }
  EXPECT_EQ(18u, tev.size());
  EXPECT_EQ(18u, kvx.size());
}

TEST(LangTable, CodesOutsideTheirColumnStayUnchanged) {
  // Each column is searched only for its own codes. "cs" appears only on the left, so To_KVX gives
  // "cz" while To_TEV leaves it as it is. Matching is exact, so a different case or a trailing
  // space keeps a code from matching.
  const char* const cases[][3] = {
      // code, after KVX_From_TEV, after TEV_From_KVX
      {"cs", "cz", "cs"},       {"cz", "cz", "cs"},       {"en", "en", "en-US"},
      {"zht", "zht", "zh-TW"},  {"", "", ""},             {"xx-YY", "xx-YY", "xx-YY"},
      {"EN-US", "EN-US", "EN-US"}, {"en-US ", "en-US ", "en-US "}, {"zh", "zh", "zh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(c[1], To_KVX(c[0]));
    EXPECT_EQ(c[2], To_TEV(c[0]));
  }
}

TEST(LangTable, TranslatesTheCallersStringInPlace) {
  std::string code = "zh-CN";
  std::string& result = T_Lang_Table::KVX_From_TEV(code);
  // The reference returned is the argument itself, so the translation can be seen through code.
  EXPECT_EQ(&code, &result);
  EXPECT_EQ("zhs", code);
}
