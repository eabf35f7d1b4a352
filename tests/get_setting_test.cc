/*
 * Checks the `get` and `getsharefolder` answers. The fixture writes a server name and seven
 * folders into the app configuration, seven share names, a dbinfo file of a time and three counts,
 * and date and time formats in the NAS configuration. Body sends a GET with the session cookie,
 * expects exit status 0 and returns the body. Tests that vary a file rewrite it in the fixture's
 * NAS, except the parameter test, which uses a bare one.
 */
#include <gtest/gtest.h>

#include <string>

#include "conf/app_paths.h"
#include "platform/nas_path_values.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

namespace {

class GetSetting : public ::testing::Test {
 protected:
  GetSetting() {
    // The folder list is comma-terminated and pairs by position with the share names A to G. A
    // shown path drops its /volumeN prefix and escapes slashes, so /volume1/b/x is shown as
    // \/b\/x.
    m_nas.Write(KVX_CONF_PATH, "server_name = Living room\nfolders = " + m_strFolders);
    m_nas.Write(SHARE_CONF_PATH, "A\nB\nC\nD\nE\nF\nG\n");
    // The first line is the Time value. The next three become the Music, Photo and Video counts,
    // as strings.
    m_nas.Write(DBINFO_PATH, "1700000000\n1284\n356\n97\n");
    m_nas.Write(NAS_CONF_PATH, "[Basic]\nDateFormat = 3\nTimeFormat = 1\n");
  }

  std::string Body(const std::string& query) {
    T_CGI_RESULT r = m_nas.Get(query);
    EXPECT_EQ(0, r.m_nExitStatus) << query;
    return r.m_strBody;
  }

  const std::string m_strFolders =
      "/volume1/a,/volume1/b/x,/volume2/c,/volume1/d,/volume1/e,/volume1/f,/volume1/g,";
  T_FAKE_NAS m_nas;
};

std::string Folder(const char* name, const char* shown) {
  return std::string("{ \"name\": \"") + name + "\", \"path\": \"" + shown + "\" }";
}

}  // namespace

TEST_F(GetSetting, BasicSettings) {
  EXPECT_EQ(
      "{ \"success\": true, \"name\": \"Living room\", \"Time\": 1700000000, \"DateFormat\": 3, "
      "\"TimeFormat\": 1, \"Music\": \"1284\", \"Photo\": \"356\", \"Video\": \"97\" }",
      Body("act=get"));
}

TEST_F(GetSetting, SharedFolderPages) {
  const std::string first5 = Folder("A", "\\/a") + ", " + Folder("B", "\\/b\\/x") + ", " +
                             Folder("C", "\\/c") + ", " + Folder("D", "\\/d") + ", " +
                             Folder("E", "\\/e");
  // With no page or limit, or with empty ones, the answer is the first five folders. Page 2 of
  // limit 5 holds items 6 and 7. Page 3 of limit 3 holds item 7 alone. Page 3 of limit 5 starts at
  // item 11, past the total of 7, so it is empty, as is the largest int page. The largest int
  // limit on page 1 gives all seven.
  struct {
    const char* m_pszQuery;
    std::string m_strBody;
  } cases[] = {
      {"act=getsharefolder", "{ \"success\": true, \"total\": 7, \"folder\": [ " + first5 + " ] }"},
      {"act=getsharefolder&page=&limit=",
       "{ \"success\": true, \"total\": 7, \"folder\": [ " + first5 + " ] }"},
      {"act=getsharefolder&page=2&limit=5",
       "{ \"success\": true, \"total\": 7, \"folder\": [ " + Folder("F", "\\/f") + ", " +
           Folder("G", "\\/g") + " ] }"},
      {"act=getsharefolder&page=3&limit=3",
       "{ \"success\": true, \"total\": 7, \"folder\": [ " + Folder("G", "\\/g") + " ] }"},
      {"act=getsharefolder&page=3&limit=5", "{ \"success\": true, \"total\": 7, \"folder\": [ ] }"},
      {"act=getsharefolder&page=2147483647&limit=2147483647",
       "{ \"success\": true, \"total\": 7, \"folder\": [ ] }"},
      {"act=getsharefolder&page=1&limit=2147483647",
       "{ \"success\": true, \"total\": 7, \"folder\": [ " + first5 + ", " + Folder("F", "\\/f") +
           ", " + Folder("G", "\\/g") + " ] }"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.m_strBody, Body(c.m_pszQuery)) << c.m_pszQuery;
}

TEST_F(GetSetting, EmptyFolderList) {
  m_nas.Write(KVX_CONF_PATH, "server_name = x\n");
  EXPECT_EQ("{ \"success\": true, \"total\": 0, \"folder\": [ ] }", Body("act=getsharefolder"));
}

// Zero, negative, non-numeric, beyond-int and fractional values each answer BAD_PARAM_LINE for
// both operations, even with no file present.
TEST_F(GetSetting, BadPageOrLimitBeforeAnyFile) {
  // No configuration at all: the parameter check must come first.
  T_FAKE_NAS bare;
  for (const char* act : {"get", "getsharefolder"}) {
    for (const char* params : {"&page=0", "&limit=-1", "&page=-5&limit=5", "&limit=0",
                               "&page=x", "&page=99999999999", "&limit=1.5"}) {
      const std::string query = std::string("act=") + act + params;
      T_CGI_RESULT r = bare.Get(query);
      EXPECT_EQ(0, r.m_nExitStatus) << query;
      EXPECT_EQ(BAD_PARAM_LINE, r.m_strBody) << query;
    }
  }
}

// If dbinfo has only its first line, the counts are empty strings. An empty first line gives Time
// 0. " \t-42 days" gives -42, since leading blanks, the sign and the digits are read. The carriage
// return is dropped from server_name but kept in the counts, escaped as \r. With no server_name,
// the name is empty. A quote and a slash are escaped, while UTF-8 bytes pass through unchanged.
TEST_F(GetSetting, DbinfoAndServerNameVariants) {
  struct {
    const char* m_pszWhat;
    std::string m_strKvx, m_strDbinfo;
    std::string m_strName, m_strTime, m_strCounts;
  } cases[] = {
      {"first line only", "server_name = n\n", "1700000000\n", "n", "1700000000",
       "\"Music\": \"\", \"Photo\": \"\", \"Video\": \"\""},
      {"empty first line", "server_name = n\n", "\n5\n6\n7", "n", "0",
       "\"Music\": \"5\", \"Photo\": \"6\", \"Video\": \"7\""},
      {"time read like atoi", "server_name = n\n", " \t-42 days\n", "n", "-42",
       "\"Music\": \"\", \"Photo\": \"\", \"Video\": \"\""},
      {"CR LF kept in counts", "server_name = n\r\n", "17\r\n1\r\n2\r\n3\r\n", "n", "17",
       "\"Music\": \"1\\r\", \"Photo\": \"2\\r\", \"Video\": \"3\\r\""},
      {"no server_name", "language = en\n", "1\n", "", "1",
       "\"Music\": \"\", \"Photo\": \"\", \"Video\": \"\""},
      {"name with quote, slash and UTF-8", "server_name = \"A/B\" K\xC3\xB6ln\n", "1\n",
       "\\\"A\\/B\\\" K\xC3\xB6ln", "1", "\"Music\": \"\", \"Photo\": \"\", \"Video\": \"\""},
  };
  // This NAS configuration has no TimeFormat line, so every case expects TimeFormat 0.
  m_nas.Write(NAS_CONF_PATH, "[Basic]\nDateFormat = 0\n");
  for (const auto& c : cases) {
    m_nas.Write(KVX_CONF_PATH, c.m_strKvx);
    m_nas.Write(DBINFO_PATH, c.m_strDbinfo);
    EXPECT_EQ("{ \"success\": true, \"name\": \"" + c.m_strName + "\", \"Time\": " + c.m_strTime +
                  ", \"DateFormat\": 0, \"TimeFormat\": 0, " + c.m_strCounts + " }",
              Body("act=get"))
        << c.m_pszWhat;
  }
}

TEST_F(GetSetting, NasFormatsMissing) {
  // An empty file, non-numeric or empty values, and keys in another section each give 0 for both
  // formats.
  for (const char* nas_conf : {"", "[Basic]\nDateFormat = x\nTimeFormat =\n", "[Other]\nDateFormat = 2\n"}) {
    m_nas.Write(NAS_CONF_PATH, nas_conf);
    EXPECT_NE(std::string::npos, Body("act=get").find("\"DateFormat\": 0, \"TimeFormat\": 0,"))
        << nas_conf;
  }
}

TEST_F(GetSetting, ShownPaths) {
  m_nas.Write(KVX_CONF_PATH, "folders = /volume1,/volume1/a&comma;b\\\\c\\u00E9/d,");
  m_nas.Write(SHARE_CONF_PATH, "Whole\nMixed\n");
  EXPECT_EQ("{ \"success\": true, \"total\": 2, \"folder\": [ " + Folder("Whole", "\\/volume1") +
                ", " + Folder("Mixed", "\\/a,b\\\\c\xC3\xA9\\/d") + " ] }",
            Body("act=getsharefolder"));
}
