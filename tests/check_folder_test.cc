/*
 * Checks the folder-name and folder-path lookups of the CGI program by sending queries to a fake
 * NAS and comparing the answer line with the expected one. Each test installs a configuration
 * first, since the lookups compare only against what that configuration lists. The lookups must
 * leave the configuration unchanged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

TEST(CheckFolder, NamesAndShownPaths) {
  T_FAKE_NAS nas;
  // The expectations show exact matching: a case change, a trailing space or a trailing slash
  // makes a value free. "/volume1/Music" is free while "/Music" and "/Music/Jazz" are taken, and
  // "volume1/Film", listed without a leading slash, is taken as "/Film".
  Install_Conf(nas,
               "folders = /volume1/Music,/volume1/Music/Jazz,/volume2/Music,volume1/Film,/volume3,",
               "Music\nJazz\nPop\nRel\nWhole\n");
  const std::string before = Conf_Snapshot(nas);
  const char* const cases[][2] = {
      {"act=checkname&value=Music", NAME_USED_LINE},
      {"act=checkname&value=Whole", NAME_USED_LINE},
      {"act=checkname&value=music", SUCCESS_LINE},
      {"act=checkname&value=Music%20", SUCCESS_LINE},
      {"act=checkname&value=%20", SUCCESS_LINE},
      {"act=checkname&value=%2Fvolume1%2FMusic", SUCCESS_LINE},
      {"act=checkname&value=%2FMusic", SUCCESS_LINE},
      {"act=checkpath&value=%2FMusic", PATH_USED_LINE},
      {"act=checkpath&value=%2FMusic%2FJazz", PATH_USED_LINE},
      {"act=checkpath&value=%2FFilm", PATH_USED_LINE},
      {"act=checkpath&value=%2Fvolume3", PATH_USED_LINE},
      {"act=checkpath&value=%2Fvolume1%2FMusic", SUCCESS_LINE},
      {"act=checkpath&value=Music", SUCCESS_LINE},
      {"act=checkpath&value=%2FMusic%2F", SUCCESS_LINE},
      {"act=checkpath&value=%2Fmusic", SUCCESS_LINE},
      {"act=checkpath&value=Jazz", SUCCESS_LINE},
      {"act=checkpath&value=%20", SUCCESS_LINE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    T_CGI_RESULT result = nas.Get(c[0]);
    EXPECT_EQ(0, result.m_nExitStatus);
    EXPECT_EQ(c[1], result.m_strBody);
  }
  // Lookups only read: the configuration must be byte for byte as before.
  EXPECT_EQ(before, Conf_Snapshot(nas));
}

// A value that is not plain text (ill-formed UTF-8, a control character, a
// character that makes text show as other text) can name no folder the
// page would let one store.
TEST(CheckFolder, MissingOrMalformedValueAnswersBeforeAnyFileIsRead) {
  T_FAKE_NAS nas;
  for (const char* query :
       {"act=checkname", "act=checkname&value=", "act=checkpath", "act=checkpath&value=",
        "act=checkpath&value=%2FMusic%2F%C0%AE%C0%AE", "act=checkpath&value=%2FMusic%C0%AF",
        "act=checkname&value=Music%ED%A0%80", "act=checkname&value=Music%FF",
        "act=checkname&value=Music%09", "act=checkpath&value=%2FMusic%0A",
        "act=checkname&value=%7F", "act=checkname&value=%E2%80%AETAC",
        "act=checkpath&value=%2FMusic%C2%85", "act=checkpath&value=%2FMusic%E2%81%A6x",
        "act=checkname&value=%EF%BB%BFMusic", "act=checkname&value=A%E2%80%A8B"})
    EXPECT_EQ(BAD_PARAM_LINE, nas.Get(query).m_strBody) << query;
}

TEST(CheckFolder, EmptyListHasEverythingFree) {
  T_FAKE_NAS nas;
  // With no folders key, the name file's "Music" is still free, so names count only against a
  // folder list.
  Install_Conf(nas, "server_name = Den\n", "Music\n");
  EXPECT_EQ(SUCCESS_LINE, nas.Get("act=checkname&value=Music").m_strBody);
  EXPECT_EQ(SUCCESS_LINE, nas.Get("act=checkpath&value=%2FMusic").m_strBody);
}
