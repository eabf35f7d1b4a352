/*
 * Checks reading the NAS configuration file and turning virtual share paths into absolute paths.
 * The key lookups search one section and skip comment lines, padding and CR characters.
 * Get_Abs_Path_From_Virtual_Path maps the first segment of a path through the [Shares] section.
 * While a T_CONF_FILE_MEMO is in scope, lookups share a single reading of the file; without one,
 * each lookup reads the file again. Is_File_System_Readonly is checked against real directories
 * and against volume states injected through T_ERROR_ENV.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ini_file.h"
#include "platform/nas/conf_file.h"
#include "platform/nas/virtual_path.h"
#include "platform/nas/volume.h"
#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "tests/error_env.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

namespace {

TEST(ConfFile, Int32Values) {
  T_FAKE_NAS nas;
  // The file mixes "#" and ";" comments, CRLF line endings, padding around '=' and keys in other
  // sections, so each case below tests one parsing rule.
  nas.Write(NAS_CONF_PATH,
            "# DateFormat = 9\n"
            "[Network]\n"
            "Other = 8\n"
            "[Basic]\r\n"
            "; DateFormat = 9\n"
            "  DateFormat   =   3  \r\n"
            "TimeFormat=-12\n"
            "Big = 99999999999\n"
            "Max = 2147483647\n"
            "Word = abc\n"
            "Tail = 1x\n"
            "Empty =\n"
            "[Basic2]\n"
            "Late = 4\n");
  // A key is found only when its whole trimmed value is a decimal int32. 99999999999 is too large,
  // and "abc", "1x" and an empty value are refused. Keys in other sections, such as Other and
  // Late, never match Basic.
  struct Case {
    const char* section;
    const char* key;
    bool found;
    int value;
  } cases[] = {
      {"Basic", "DateFormat", true, 3},   {"Basic", "TimeFormat", true, -12},
      {"Basic", "Max", true, 2147483647}, {"Basic", "Big", false, 0},
      {"Basic", "Word", false, 0},        {"Basic", "Tail", false, 0},
      {"Basic", "Empty", false, 0},       {"Basic", "Missing", false, 0},
      {"Basic", "Other", false, 0},       {"Basic", "Late", false, 0},
      {"Nope", "DateFormat", false, 0},   {"Basic2", "Late", true, 4},
  };
  // Read afresh for each lookup, then from a request's memo.
  for (bool memo : {false, true}) {
    // When emplaced, the memo lives through the whole pass, so the second pass answers every case
    // from one reading.
    std::optional<T_CONF_FILE_MEMO> conf_files;
    if (memo) conf_files.emplace();
    for (const Case& c : cases) {
      // The 1234 sentinel shows that a lookup that fails writes nothing.
      int value = 1234;
      int rc = Get_Conf_File_Int32_Value(NAS_CONF_PATH, c.section, c.key, &value);
      EXPECT_EQ(c.found, rc == 0) << c.section << "." << c.key << " memo " << memo;
      EXPECT_EQ(c.found ? c.value : 1234, value) << c.section << "." << c.key << " memo " << memo;
    }
  }
  int value = 1234;
  EXPECT_NE(0, Get_Conf_File_Int32_Value("/etc/missing.conf", "Basic", "DateFormat", &value));
  EXPECT_EQ(1234, value);
}

TEST(VirtualPath, Conversions) {
  T_FAKE_NAS nas;
  // Video sits under [Network], not [Shares], so /Video must fail. Bad is not an absolute path and
  // Dots climbs out with "..", so both of those shares are refused too.
  nas.Write(NAS_CONF_PATH,
            "[Network]\n"
            "Video = /volume3/Video\n"
            "[Shares]\n"
            "Music = /volume1/Music\n"
            "Photo = /volume2//Photo/\n"
            "Bad = volume1/Bad\n"
            "Dots = /volume1/../etc\n"
            "Musique \xC3\xA9 = /volume1/Musique\n");
  // Repeated slashes collapse into one and trailing ones are dropped. "." or ".." segments, tab,
  // newline or DEL characters, a share name in the wrong case, a missing leading slash and a path
  // with no share all fail.
  struct Case {
    const char* virtual_path;
    const char* abs_path;  // null: the conversion fails
  } cases[] = {
      {"/Music", "/volume1/Music"},
      {"/Music/", "/volume1/Music"},
      {"/Music/Live/2020", "/volume1/Music/Live/2020"},
      {"//Music///Live//", "/volume1/Music/Live"},
      {"/Photo/x", "/volume2/Photo/x"},
      {"/Music/a.b/..c/...", "/volume1/Music/a.b/..c/..."},
      {"/Music/Caf\xC3\xA9 Noir", "/volume1/Music/Caf\xC3\xA9 Noir"},
      {"/Musique \xC3\xA9/x", "/volume1/Musique/x"},
      {"/Music/./x", nullptr},
      {"/Music/..", nullptr},
      {"/Music/../Photo", nullptr},
      {"/./Music", nullptr},
      {"/", nullptr},
      {"//", nullptr},
      {"", nullptr},
      {"Music/x", nullptr},
      {"./Music", nullptr},
      {"/music", nullptr},
      {"/Video", nullptr},
      {"/Bad/x", nullptr},
      {"/Dots", nullptr},
      {"/Music/a\tb", nullptr},
      {"/Music/a\nb", nullptr},
      {"/Music/a\x7f", nullptr},
  };
  for (bool memo : {false, true}) {
    std::optional<T_CONF_FILE_MEMO> conf_files;
    if (memo) conf_files.emplace();
    for (const Case& c : cases) {
      // On success the call stores a string that is freed below; on failure abs_path must stay
      // null.
      char* abs_path = nullptr;
      int rc = Get_Abs_Path_From_Virtual_Path(c.virtual_path, &abs_path);
      if (c.abs_path) {
        EXPECT_EQ(0, rc) << c.virtual_path << " memo " << memo;
        EXPECT_STREQ(c.abs_path, abs_path) << c.virtual_path << " memo " << memo;
      } else {
        EXPECT_NE(0, rc) << c.virtual_path << " memo " << memo;
        EXPECT_EQ(nullptr, abs_path) << c.virtual_path << " memo " << memo;
      }
      // free does nothing with a null pointer, so this line covers both branches.
      free(abs_path);
    }
  }
}

// A request reads /etc/nas.conf once: what it finds first stays its
// answer, for other sections and keys too, and the next memo reads the
// file as it is then. A missing file stays missing for the memo's life.
TEST(ConfFile, AMemoReadsTheFileOnce) {
  T_FAKE_NAS nas;
  nas.Write(NAS_CONF_PATH, "[Basic]\nDateFormat = 3\n[Shares]\nMusic = /volume1/Music\n");
  {
    T_CONF_FILE_MEMO conf_files;
    // This first lookup under the memo reads the file, and the rewrite that follows is not seen by
    // any lookup while this memo lives.
    EXPECT_EQ("3", Get_Conf_File_Value(NAS_CONF_PATH, "Basic", "DateFormat").value_or("none"));
    nas.Write(NAS_CONF_PATH,
              "[Basic]\nDateFormat = 1\nTimeFormat = 2\n[Shares]\nMusic = /volume9/M\n");
    // A second memo made while the first exists does not replace it, so the lookups below still
    // see the first reading.
    T_CONF_FILE_MEMO inner;  // leaves the first in use
    EXPECT_EQ("3", Get_Conf_File_Value(NAS_CONF_PATH, "Basic", "DateFormat").value_or("none"));
    EXPECT_EQ("none", Get_Conf_File_Value(NAS_CONF_PATH, "Basic", "TimeFormat").value_or("none"));
    EXPECT_EQ("/volume1/Music",
              Get_Conf_File_Value(NAS_CONF_PATH, "Shares", "Music").value_or("none"));
    std::string keys;
    EXPECT_TRUE(Visit_Conf_File_Section(NAS_CONF_PATH, "Basic",
                                        [&keys](std::string_view key, std::string_view) {
                                          keys.append(key).push_back(' ');
                                        }));
    // Visiting the section also uses the first reading, so only DateFormat is listed.
    EXPECT_EQ("DateFormat ", keys);
  }
  // A memo made after the first one has ended reads the file as it is now and sees 1.
  T_CONF_FILE_MEMO next;
  EXPECT_EQ("1", Get_Conf_File_Value(NAS_CONF_PATH, "Basic", "DateFormat").value_or("none"));
  T_FAKE_NAS empty;
  EXPECT_FALSE(Get_Conf_File_Value(NAS_CONF_PATH, "Basic", "DateFormat"));
  empty.Write(NAS_CONF_PATH, "[Basic]\nDateFormat = 2\n");
  // Under the new empty root the file was found missing, and writing it afterwards changes nothing
  // while this memo lives.
  EXPECT_FALSE(Get_Conf_File_Value(NAS_CONF_PATH, "Basic", "DateFormat"));
}

TEST(VirtualPath, FailsWithoutTheConfiguration) {
  T_FAKE_NAS nas;
  char* abs_path = nullptr;
  EXPECT_NE(0, Get_Abs_Path_From_Virtual_Path("/Music", &abs_path));
  EXPECT_EQ(nullptr, abs_path);
}

TEST(ReadonlyVolume, WritableMissingAndRelative) {
  T_FAKE_NAS nas;
  nas.Make_Dir(APP_BASE_DIR);
  // The function returns 0 for an existing writable directory and -1 for a missing or relative
  // path.
  EXPECT_EQ(0, Is_File_System_Readonly(APP_BASE_DIR));
  EXPECT_EQ(-1, Is_File_System_Readonly(APP_BASE_DIR "/missing"));
  EXPECT_EQ(-1, Is_File_System_Readonly("usr/local/Parcelyard/tallowcast"));
}

TEST(ReadonlyVolume, AsTheSystemReportsIt) {
  T_FAKE_NAS nas;
  nas.Make_Dir("/app");
  T_ERROR_ENV env;
  // This flag makes volumes report read-only. The injected STAT_VOLUME failure affects one query,
  // so only the next call returns -1 and the one after it returns 0.
  env.m_bReadOnlyVolumes = true;
  EXPECT_EQ(1, Is_File_System_Readonly("/app"));
  env.m_bReadOnlyVolumes = false;
  env.Fail(T_ERROR_ENV::STAT_VOLUME);
  EXPECT_EQ(-1, Is_File_System_Readonly("/app"));
  EXPECT_EQ(0, Is_File_System_Readonly("/app"));
}

}  // namespace
