/*
 * Checks the values shown to the user: times read from a line, the NAS date and time formats, and
 * stored paths trimmed for display.
 */
#include <gtest/gtest.h>

#include <string>

#include "conf/shown_values.h"
#include "platform/nas_path_values.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

// The cases trace the parser: leading blanks and one sign are taken, digits stop at the first
// other character, and values past the int range clamp to its ends, so "-2147483649" gives
// -2147483648.
TEST(ShownValues, TimeIsReadLikeAtoiAndHeldTo32Bits) {
  const struct {
    const char* m_pszLine;
    int m_nTime;
  } cases[] = {
      {"1700000000", 1700000000},
      {"", 0},
      {"never", 0},
      {"123abc", 123},
      {" \t-42 days", -42},
      {"+5", 5},
      {"1700000000\r", 1700000000},
      {"99999999999999999999999", 2147483647},
      {"-2147483649", -2147483648},
      {"-99999999999", -2147483648},
  };
  for (const auto& c : cases) EXPECT_EQ(c.m_nTime, Time_Value(c.m_pszLine)) << c.m_pszLine;
}

TEST(ShownValues, NasFormatsOrZero) {
  T_FAKE_NAS nas;
  // With no NAS configuration file written yet, the format reads as 0.
  EXPECT_EQ(0, Date_Format());
  nas.Write(NAS_CONF_PATH, "[Basic]\nDateFormat = 3\nTimeFormat = 1\n");
  EXPECT_EQ(3, Date_Format());
  EXPECT_EQ(1, Time_Format());
}

TEST(ShownValues, ShownPathStartsAtTheSecondSlash) {
  const struct {
    const char* m_pszStored;
    const char* m_pszShown;
  } cases[] = {
      {"/volume1/Music/Pop", "/Music/Pop"}, {"/volume1/", "/"}, {"/volume1", "/volume1"},
      {"volume1/x", "/x"},                  {"//x", "/x"},     {"", ""},
  };
  // A leading component is dropped: "/volume1/Music/Pop" shows as "/Music/Pop" and "volume1/x" as
  // "/x", but "/volume1", with no slash after its first, stays whole.
  for (const auto& c : cases) EXPECT_EQ(c.m_pszShown, Shown_Path(c.m_pszStored)) << c.m_pszStored;
}
