// "browse" and "getblacklist", the two reading operations of the settings
// page's folder picker and of its blocked devices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/nas_path_values.h"
#include "settings/browse_folders.h"
#include "tests/error_env.h"
#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

// The "browse" answer: `path` as given, the folders in their order.
std::string Listing(const std::string& path, const std::vector<std::string>& folders,
                    bool more = false) {
  std::string escaped, items;
  for (char c : path) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
  for (size_t i = 0; i < folders.size(); ++i) items += (i ? ", \"" : " \"") + folders[i] + "\"";
  return "{ \"success\": true, \"path\": \"" + escaped + "\", \"folders\": [" + items +
         " ], \"more\": " + (more ? "true" : "false") + " }";
}

// Shares: Music, a folder of folders beside the NAS's own folders, a file
// and links; Gone, whose disk is not attached; Photo; Linked, whose
// directory is a link to Music's; Music again, which the lookups never read;
// @Backup, a share whose name the NAS's own folders' mark does not hide.
void Lay_Out_Shares(const T_FAKE_NAS& nas) {
  nas.Write(NAS_CONF_PATH,
            "[Basic]\nMusic = /volume9/Wrong\n[Shares]\nMusic = /volume1/Music\n"
            "Gone = /volume2/Gone\nPhoto = /volume1/Photo\nLinked = /volume1/Linked\n"
            "Music = /volume1/Other\n@Backup = /volume1/Other\n");
  for (const char* dir : {"/volume1/Music/Rock/Live", "/volume1/Music/Jazz", "/volume1/Music/@eaDir",
                          "/volume1/Music/.thumbnails", "/volume1/Music/ambient",
                          "/volume1/Music/\xC3\x84hnlich", "/volume1/Photo/Bad\xFFName",
                          "/volume1/Other/Elsewhere"})
    nas.Make_Dir(dir);
  nas.Write("/volume1/Music/cover.jpg", "");
  ASSERT_EQ(0, symlink("Rock", nas.Path("/volume1/Music/Favourites").c_str()));
  ASSERT_EQ(0, symlink("Live", nas.Path("/volume1/Music/Rock/Latest").c_str()));
  ASSERT_EQ(0, symlink("Music", nas.Path("/volume1/Linked").c_str()));
}

// Lists the virtual path `path` in this process as the file system gives
// its entries, then as one that stores no entry types would: the same
// listing, after at most one look at each of the folder's `entries`.
void Expect_Same_Without_Entry_Types(const std::string& path, size_t entries) {
  SCOPED_TRACE(path);
  T_FOLDER_LISTING typed, untyped;
  ASSERT_TRUE(List_Folders(path, typed).Ok());
  T_ERROR_ENV env;
  env.m_bUntypedEntries = true;
  ASSERT_TRUE(List_Folders(path, untyped).Ok());
  EXPECT_EQ(typed.m_strPath, untyped.m_strPath);
  EXPECT_EQ(typed.m_vFolders, untyped.m_vFolders);
  EXPECT_EQ(typed.m_bMore, untyped.m_bMore);
  EXPECT_GT(env.m_cStatAt, 0u);
  EXPECT_LE(env.m_cStatAt, entries);
}

}  // namespace

TEST(Browse, SharesFoldersLinksAndMissingOnes) {
  T_FAKE_NAS nas;
  Lay_Out_Shares(nas);
  const std::string shares = Listing("/", {"Music", "Photo", "Linked", "@Backup"});
  const std::vector<std::string> in_music = {"Jazz", "Rock", "ambient", "\xC3\x84hnlich"};
  const std::string music = Listing("/Music", in_music);
  const std::string no_folder = NO_FOLDER_LINE;
  const std::string bad_param = BAD_PARAM_LINE;
  const std::string cases[][2] = {
      {"act=browse", shares},
      {"act=browse&value=", shares},
      {"act=browse&value=%2F", shares},
      {"act=browse&value=%2F%2F", shares},
      {"act=browse&value=%2FMusic", music},
      {"act=browse&value=%2F%2FMusic%2F%2FRock%2F", Listing("/Music/Rock", {"Live"})},
      {"act=browse&value=%2FMusic%2FRock%2FLive", Listing("/Music/Rock/Live", {})},
      {"act=browse&value=%2FLinked", Listing("/Linked", in_music)},
      {"act=browse&value=%2FPhoto", Listing("/Photo", {"Bad\xEF\xBF\xBDName"})},
      {"act=browse&value=%2FMusic%2FFavourites", no_folder},
      {"act=browse&value=%2FMusic%2FFavourites%2FLive", no_folder},
      {"act=browse&value=%2FMusic%2FRock%2FLatest", no_folder},
      {"act=browse&value=%2FLinked%2FFavourites", no_folder},
      {"act=browse&value=%2FMusic%2F%40eaDir", no_folder},
      {"act=browse&value=%2FMusic%2F.thumbnails", no_folder},
      {"act=browse&value=%2FMusic%2F.thumbnails%2Fx", no_folder},
      {"act=browse&value=%2FMusic%2FRock%2F%40Live", no_folder},
      {"act=browse&value=%2F%40Backup", Listing("/@Backup", {"Elsewhere"})},
      {"act=browse&value=%2FMusic%2Fcover.jpg", no_folder},
      {"act=browse&value=%2FMusic%2FBlues", no_folder},
      {"act=browse&value=%2Fmusic", no_folder},
      {"act=browse&value=%2FGone", no_folder},
      {"act=browse&value=%2FBasic", no_folder},
      {"act=browse&value=%2FMusic%2F.%2FRock", bad_param},
      {"act=browse&value=%2FMusic%2F..%2FPhoto", bad_param},
      {"act=browse&value=%2F..", bad_param},
      {"act=browse&value=Music", bad_param},
      {"act=browse&value=%2FMusic%0A", bad_param},
      {"act=browse&value=%2FMusic%FF", bad_param},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    const T_CGI_RESULT result = nas.Get(c[0]);
    EXPECT_EQ(0, result.m_nExitStatus);
    EXPECT_EQ(c[1], result.m_strBody);
  }
  EXPECT_EQ(music, nas.Post("", "act=browse&value=%2FMusic").m_strBody);
  Expect_Same_Without_Entry_Types("/Music", 8);
  Expect_Same_Without_Entry_Types("/Linked/Rock", 2);
}

// At most 1,000 folders, the first in byte order, and "more" when there
// were more; files beside them count for nothing.
TEST(Browse, AThousandFoldersAtMost) {
  T_FAKE_NAS nas;
  nas.Write(NAS_CONF_PATH, "[Shares]\nMedia = /volume1/Media\n");
  std::vector<std::string> first;
  for (int i = 1000; i >= 0; --i) {
    char name[8];
    snprintf(name, sizeof name, "%04d", i);
    nas.Make_Dir("/volume1/Media/Many/" + std::string(name));
    if (i < 1000) {
      first.insert(first.begin(), name);
      nas.Make_Dir("/volume1/Media/Enough/" + std::string(name));
      nas.Write("/volume1/Media/Enough/" + std::string(name) + ".txt", "");
    }
  }
  EXPECT_EQ(Listing("/Media/Many", first, true), nas.Get("act=browse&value=%2FMedia%2FMany").m_strBody);
  EXPECT_EQ(Listing("/Media/Enough", first), nas.Get("act=browse&value=%2FMedia%2FEnough").m_strBody);
  Expect_Same_Without_Entry_Types("/Media/Many", 1001);
  Expect_Same_Without_Entry_Types("/Media/Enough", 2000);
}

// The addresses "getlist" shows blocked, each once, in stored order.
TEST(GetBlacklist, TheAddressesGetlistBlocks) {
  const char* const cases[][2] = {
      {"", "[ ]"},
      {"ip_filter = \n", "[ ]"},
      {"ip_filter = 192.168.1.31,192.168.1.47,\n", "[ \"192.168.1.31\", \"192.168.1.47\" ]"},
      {"ip_filter = 192.168.1.31,192.168.1.47\n", "[ \"192.168.1.31\" ]"},
      {"ip_filter = B,,A,B,,\n", "[ \"B\", \"A\" ]"},
      {"ip_filter = ,\n", "[ ]"},
      {"ip_filter = fe80::1%eth0,a\\/b,\n", "[ \"fe80::1%eth0\", \"a\\\\\\/b\" ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    T_FAKE_NAS nas;
    Install_Conf(nas, c[0], "");
    EXPECT_EQ(std::string("{ \"success\": true, \"blocked\": ") + c[1] + " }",
              nas.Get("act=getblacklist").m_strBody);
  }
}
