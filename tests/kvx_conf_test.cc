/*
 * Tests the reading and rewriting of KVX.conf, SHARE.conf, DBINFO and the UTF8 file. Read_Kvx_Conf
 * parses KVX.conf into a byte-ordered settings map, pairs SHARE.conf names in order with the
 * pieces of the folders value, and reads four DBINFO lines. Write_Kvx_Conf writes KVX.conf,
 * SHARE.conf and the UTF8 file back. The fixture keeps every file in a T_FAKE_NAS: Write_Conf lays
 * down the three inputs, and Snapshot joins the three written files for before-and-after checks.
 * Further tests cover locking through T_CONF_LOCKS, the CONF_FILES_LINE answer when a read or
 * write fails, kept permission bits, and a killed writer leaving the files all old or all new. The
 * last tests run getsharefolder and set requests to check that escaped paths survive a rewrite.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <string>

#include "conf/app_paths.h"
#include "conf/kvx_conf.h"
#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

namespace {

// Collects the outputs of one read together with its status, so a test can compare each part.
struct T_READ {
  T_STATUS m_status;
  T_SETTINGS m_mSettings;
  T_FOLDERS m_vFolders;
  T_DBINFO m_dbinfo;
};

// With no locks passed, a lock held elsewhere fails the read; a caller that already holds locks
// from Lock_Kvx_Conf passes them in.
T_READ Read_Conf(const T_CONF_LOCKS* held = nullptr) {
  T_READ r;
  r.m_status = Read_Kvx_Conf(r.m_mSettings, r.m_vFolders, r.m_dbinfo, held);
  return r;
}

class KvxConf : public ::testing::Test {
 protected:
  void Write_Conf(const std::string& kvx, const std::string& share,
                  const std::string& dbinfo = "1700000000\n1\n2\n3\n") {
    m_nas.Write(KVX_CONF_PATH, kvx);
    m_nas.Write(SHARE_CONF_PATH, share);
    m_nas.Write(DBINFO_PATH, dbinfo);
  }

  // The three files the writer replaces, for before/after comparisons.
  std::string Snapshot() const {
    // The "|" separators keep a byte moved from one file to the next from going unnoticed.
    return m_nas.Read(KVX_CONF_PATH) + "|" + m_nas.Read(SHARE_CONF_PATH) + "|" +
           m_nas.Read(UTF8_PATH);
  }

  T_FAKE_NAS m_nas;
};

}  // namespace

TEST_F(KvxConf, WorkedExampleReadThenWrite) {
  Write_Conf("server_name = Living room\nlanguage=en\nfolders = /volume1/Music,/volume1/Fotos \\u00C4,\n",
             "Music\nFotos\n", "1700000000\n12\n3\n4\n");
  m_nas.Write(UTF8_PATH, "stale");

  T_READ r = Read_Conf();
  // Once the read returns, it holds no lock on any of its three files.
  for (const char* path : {KVX_CONF_PATH, SHARE_CONF_PATH, DBINFO_PATH})
    EXPECT_FALSE(Lock_Held_Elsewhere(path)) << path;
  EXPECT_EQ((T_SETTINGS{{"folders", "/volume1/Music,/volume1/Fotos \\u00C4,"},
                        {"language", "en"},
                        {"server_name", "Living room"}}),
            r.m_mSettings);
  EXPECT_EQ((T_FOLDERS{{"Music", "/volume1/Music"}, {"Fotos", "/volume1/Fotos \xC3\x84"}}),
            r.m_vFolders);
  EXPECT_EQ("1700000000", r.m_dbinfo.m_strTime);
  EXPECT_EQ("12", r.m_dbinfo.m_strMusic);
  EXPECT_EQ("3", r.m_dbinfo.m_strPhoto);
  EXPECT_EQ("4", r.m_dbinfo.m_strVideo);

  EXPECT_TRUE(Write_Kvx_Conf(r.m_mSettings, r.m_vFolders).Ok());
  EXPECT_EQ("language = en\nserver_name = Living room\nfolders = /volume1/Music,/volume1/Fotos \\u00C4,",
            m_nas.Read(KVX_CONF_PATH));
  EXPECT_EQ("Music\nFotos\n", m_nas.Read(SHARE_CONF_PATH));
  EXPECT_EQ("folders = /volume1/Music,/volume1/Fotos \xC3\x84,", m_nas.Read(UTF8_PATH));
  // No temporary file is left behind once the write succeeds.
  EXPECT_FALSE(m_nas.Exists(KVX_CONF_PATH ".tmp"));
  for (const char* path : {KVX_CONF_PATH, SHARE_CONF_PATH, UTF8_PATH})
    EXPECT_FALSE(Lock_Held_Elsewhere(path)) << path;
}

TEST_F(KvxConf, ReadRulesAndRewriteEffects) {
  // Pairs need both a name and a non-empty piece, and leftover names or pieces are dropped. An
  // empty SHARE.conf line uses up its piece, and a last piece without a comma still counts. Names,
  // pieces and values lose blanks and CR. The first of a repeated key wins, a line starting with
  // "#" is skipped but " # key" is a key, and a line with no key or no value is skipped. The map
  // always gains folders, which the rewrite writes last.
  struct {
    const char* m_pszWhat;
    std::string m_strKvx, m_strShare;
    T_SETTINGS m_mSettings;
    T_FOLDERS m_vFolders;
    std::string m_strKvxAfter, m_strShareAfter;
  } cases[] = {
      {"no folders line", "server_name = a\n", "Music\n",
       {{"folders", ""}, {"server_name", "a"}}, {},
       "server_name = a\nfolders = ", ""},
      {"folders line with nothing after =", "folders =  \n", "Music\n",
       {{"folders", ""}}, {}, "folders = ", ""},
      {"fewer pieces, each with its comma", "folders = /v/A,\n", "A\nB\n",
       {{"folders", "/v/A,"}}, {{"A", "/v/A"}}, "folders = /v/A,", "A\n"},
      {"fewer pieces, last without comma: taken once", "folders = /v/A,/v/B\n",
       "A\nB\nC\n\nD", {{"folders", "/v/A,/v/B"}}, {{"A", "/v/A"}, {"B", "/v/B"}},
       "folders = /v/A,/v/B,", "A\nB\n"},
      {"as many pieces, last without comma", "folders = /volume1/Music", "Music",
       {{"folders", "/volume1/Music"}}, {{"Music", "/volume1/Music"}},
       "folders = /volume1/Music,", "Music\n"},
      {"more pieces than names", "folders = /v/A,/v/B,\n", "A",
       {{"folders", "/v/A,/v/B,"}}, {{"A", "/v/A"}}, "folders = /v/A,", "A\n"},
      {"empty line in SHARE.conf takes a piece", "folders = /v/A,/v/B,/v/C,\n", "A\n\nC\n",
       {{"folders", "/v/A,/v/B,/v/C,"}}, {{"A", "/v/A"}, {"C", "/v/C"}},
       "folders = /v/A,/v/C,", "A\nC\n"},
      {"repeated key: first counts", "k = 1\nk = 2\nfolders = \n", "",
       {{"folders", ""}, {"k", "1"}}, {}, "k = 1\nfolders = ", ""},
      {"comments and blank-led #", "#c = d\n # key = x\n", "",
       {{"# key", "x"}, {"folders", ""}}, {}, "# key = x\nfolders = ", ""},
      {"further = belong to the value", "x = y = z\n", "",
       {{"folders", ""}, {"x", "y = z"}}, {}, "x = y = z\nfolders = ", ""},
      {"ignored lines", "\nno equals\n= v\nk =\n \t= \nok=1", "",
       {{"folders", ""}, {"ok", "1"}}, {}, "ok = 1\nfolders = ", ""},
      {"byte order of keys", "b = 2\nB = 1\na = 3\n_ = 4\n", "",
       {{"B", "1"}, {"_", "4"}, {"a", "3"}, {"b", "2"}, {"folders", ""}}, {},
       "B = 1\n_ = 4\na = 3\nb = 2\nfolders = ", ""},
      {"CR LF files", "server_name = Den\r\nfolders = /v/A,/v/B,\r\n", "A\r\nB\r\n\r\n",
       {{"folders", "/v/A,/v/B,"}, {"server_name", "Den"}}, {{"A", "/v/A"}, {"B", "/v/B"}},
       "server_name = Den\nfolders = /v/A,/v/B,", "A\nB\n"},
      {"blanks around names and pieces", "folders = /v/A , \t/v/B,", "  A  \n\tB\n",
       {{"folders", "/v/A , \t/v/B,"}}, {{"A", "/v/A"}, {"B", "/v/B"}},
       "folders = /v/A,/v/B,", "A\nB\n"},
      {"comma, backslash and e-acute", "folders = /volume1/a&comma;b\\\\c\\u00E9,\n",
       "Mixed\n", {{"folders", "/volume1/a&comma;b\\\\c\\u00E9,"}},
       {{"Mixed", "/volume1/a,b\\c\xC3\xA9"}},
       "folders = /volume1/a&comma;b\\\\c\\u00E9,", "Mixed\n"},
      {"empty files", "", "", {{"folders", ""}}, {}, "folders = ", ""},
      // An overlong comma written as a comma would pair C with the path B.
      {"raw overlong comma in a piece", "folders = /v/A\xC0\xAC" "B,/v/C,\n", "A\nC\n",
       {{"folders", "/v/A\xC0\xAC" "B,/v/C,"}}, {{"A", "/v/A\xC0\xAC" "B"}, {"C", "/v/C"}},
       "folders = /v/A\\u002CB,/v/C,", "A\nC\n"},
  };
  // Write_Conf replaces the inputs on each pass, and each rewrite starts from its own read, so one
  // case's output never feeds the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    Write_Conf(c.m_strKvx, c.m_strShare);
    T_READ r = Read_Conf();
    EXPECT_EQ(c.m_mSettings, r.m_mSettings);
    EXPECT_EQ(c.m_vFolders, r.m_vFolders);
    EXPECT_TRUE(Write_Kvx_Conf(r.m_mSettings, r.m_vFolders).Ok());
    EXPECT_EQ(c.m_strKvxAfter, m_nas.Read(KVX_CONF_PATH));
    EXPECT_EQ(c.m_strShareAfter, m_nas.Read(SHARE_CONF_PATH));
  }
}

// Lines are taken untrimmed, with their CR; missing lines give empty strings and lines after the
// fourth are ignored. For example, "17\r\n 5 \r\n6\n7\n8\n" gives time "17\r", music " 5 \r",
// photo "6" and video "7".
TEST_F(KvxConf, DbinfoLinesAsTheyStand) {
  struct {
    std::string m_strDbinfo;
    std::string m_strTime, m_strMusic, m_strPhoto, m_strVideo;
  } cases[] = {
      {"1700000000\n", "1700000000", "", "", ""},
      {"17\r\n 5 \r\n6\n7\n8\n", "17\r", " 5 \r", "6", "7"},
      {"", "", "", "", ""},
      {"\n\n\nv", "", "", "", "v"},
  };
  for (const auto& c : cases) {
    Write_Conf("", "", c.m_strDbinfo);
    T_READ r = Read_Conf();
    EXPECT_EQ(c.m_strTime, r.m_dbinfo.m_strTime);
    EXPECT_EQ(c.m_strMusic, r.m_dbinfo.m_strMusic);
    EXPECT_EQ(c.m_strPhoto, r.m_dbinfo.m_strPhoto);
    EXPECT_EQ(c.m_strVideo, r.m_dbinfo.m_strVideo);
  }
}

TEST_F(KvxConf, WriterForms) {
  // The map's own folders entry is ignored, because the line is built from the folder list
  // instead.
  const T_SETTINGS settings = {{"empty", ""}, {"folders", "not written"}, {"Zed", "1 = 2"}};
  const T_FOLDERS folders = {{"Music", "/volume1/Music"}, {"Mix", "/volume1/a,b\\c\xC3\xA9"}};
  m_nas.Make_Dir(KVX_DIR);
  EXPECT_TRUE(Write_Kvx_Conf(settings, folders).Ok());
  EXPECT_EQ("Zed = 1 = 2\nempty = \nfolders = /volume1/Music,/volume1/a&comma;b\\\\c\\u00E9,",
            m_nas.Read(KVX_CONF_PATH));
  EXPECT_EQ("Music\nMix\n", m_nas.Read(SHARE_CONF_PATH));
  EXPECT_EQ("folders = /volume1/Music,/volume1/a,b\\c\xC3\xA9,", m_nas.Read(UTF8_PATH));

  // Empty input still writes a folders line with nothing after it.
  EXPECT_TRUE(Write_Kvx_Conf({}, {}).Ok());
  EXPECT_EQ("folders = ", m_nas.Read(KVX_CONF_PATH));
  EXPECT_EQ("", m_nas.Read(SHARE_CONF_PATH));
  EXPECT_EQ("folders = ", m_nas.Read(UTF8_PATH));
}

TEST_F(KvxConf, WriterKeepsPermissionBits) {
  Write_Conf("folders = \n", "", "");
  // Two different modes are used, so a writer that applied one fixed mode to its new files would
  // fail at least one check.
  chmod(m_nas.Path(KVX_CONF_PATH).c_str(), 0640);
  chmod(m_nas.Path(SHARE_CONF_PATH).c_str(), 0604);
  EXPECT_TRUE(Write_Kvx_Conf({{"k", "v"}}, {{"A", "/v/A"}}).Ok());
  struct stat kvx, share;
  ASSERT_EQ(0, stat(m_nas.Path(KVX_CONF_PATH).c_str(), &kvx));
  ASSERT_EQ(0, stat(m_nas.Path(SHARE_CONF_PATH).c_str(), &share));
  EXPECT_EQ(0640u, kvx.st_mode & 07777);
  EXPECT_EQ(0604u, share.st_mode & 07777);
}

TEST_F(KvxConf, UnreadableFileAnswers5006) {
  enum T_SPOILED { MISSING, DIRECTORY, OVERSIZED, ENDLESS };
  struct {
    const char* m_pszWhat;
    const char* m_pszPath;
    T_SPOILED m_eHow;
  } cases[] = {
      {"missing KVX.conf", KVX_CONF_PATH, MISSING},
      {"missing SHARE.conf", SHARE_CONF_PATH, MISSING},
      {"missing DBINFO", DBINFO_PATH, MISSING},
      // A directory opens but fails on its first read.
      {"DBINFO fails mid-read", DBINFO_PATH, DIRECTORY},
      {"SHARE.conf fails mid-read", SHARE_CONF_PATH, DIRECTORY},
      // Refused by its size, unread.
      {"KVX.conf over the size limit", KVX_CONF_PATH, OVERSIZED},
      {"SHARE.conf over the size limit", SHARE_CONF_PATH, OVERSIZED},
      {"DBINFO over the size limit", DBINFO_PATH, OVERSIZED},
      // Read only up to the limit.
      {"KVX.conf a link to an endless device", KVX_CONF_PATH, ENDLESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    Write_Conf("server_name = a\nfolders = /v/A,\n", "A\n");
    const std::string path = m_nas.Path(c.m_pszPath);
    if (c.m_eHow == OVERSIZED) {
      // truncate grows the file to one byte past MAX_READ_FILE_SIZE, so the size check alone must
      // refuse it.
      ASSERT_EQ(0, truncate(path.c_str(), MAX_READ_FILE_SIZE + 1));
    } else {
      // The path is cleared first because mkdir and symlink both need it free.
      ASSERT_EQ(0, system(("rm -f '" + path + "'").c_str()));
    }
    if (c.m_eHow == DIRECTORY) m_nas.Make_Dir(c.m_pszPath);
    if (c.m_eHow == ENDLESS) {
      // /dev/zero never ends, so only the read limit can stop the read.
      ASSERT_EQ(0, symlink("/dev/zero", path.c_str()));
    }
    EXPECT_EQ(CONF_FILES_LINE, Answer_Text(Read_Conf().m_status));
    // Removing the directory or link lets the next case's Write_Conf create a regular file there
    // again.
    if (c.m_eHow == DIRECTORY) rmdir(path.c_str());
    if (c.m_eHow == ENDLESS) unlink(path.c_str());
  }
}

TEST_F(KvxConf, HeldLockAnswers5006AndTouchesNothing) {
  Write_Conf("server_name = a\nfolders = /v/A,\n", "A\n");
  m_nas.Write(UTF8_PATH, "folders = /v/A,");
  const std::string before = Snapshot();
  {
    // A lock on DBINFO alone is enough to fail the whole read, and the unchanged Snapshot shows
    // nothing was rewritten.
    T_FOREIGN_LOCK held(DBINFO_PATH);
    EXPECT_EQ(CONF_FILES_LINE, Answer_Text(Read_Conf().m_status));
  }
  EXPECT_EQ(before, Snapshot());
}

TEST_F(KvxConf, HeldLocksCarryAReadAndWriteThrough) {
  Write_Conf("server_name = a\nfolders = /v/A,\n", "A\n");
  {
    T_CONF_LOCKS locks;
    // The caller's locks cover KVX.conf and SHARE.conf but not DBINFO. They stay held through the
    // read and the write, which take none of their own, and are released only when locks leaves
    // scope.
    ASSERT_TRUE(Lock_Kvx_Conf(locks).Ok());
    EXPECT_TRUE(Lock_Held_Elsewhere(KVX_CONF_PATH));
    T_READ r = Read_Conf(&locks);
    ASSERT_TRUE(r.m_status.Ok());
    EXPECT_FALSE(Lock_Held_Elsewhere(DBINFO_PATH));
    r.m_mSettings["server_name"] = "b";
    r.m_vFolders.emplace_back("B", "/v/B");
    EXPECT_TRUE(Lock_Held_Elsewhere(SHARE_CONF_PATH));
    EXPECT_TRUE(Write_Kvx_Conf(r.m_mSettings, r.m_vFolders, &locks).Ok());
    EXPECT_TRUE(Lock_Held_Elsewhere(KVX_CONF_PATH));
    EXPECT_FALSE(Lock_Held_Elsewhere(UTF8_PATH));
  }
  EXPECT_FALSE(Lock_Held_Elsewhere(KVX_CONF_PATH));
  EXPECT_FALSE(Lock_Held_Elsewhere(SHARE_CONF_PATH));
  EXPECT_FALSE(Lock_Held_Elsewhere(UTF8_PATH));
  EXPECT_EQ("server_name = b\nfolders = /v/A,/v/B,", m_nas.Read(KVX_CONF_PATH));
}

TEST_F(KvxConf, FailedWriteAnswers5006AndChangesNothing) {
  // A directory where a temporary file belongs cannot be opened for writing.
  const std::string temps[] = {KVX_CONF_PATH ".tmp", SHARE_CONF_PATH ".tmp", UTF8_PATH ".tmp"};
  for (const std::string& blocked : temps) {
    SCOPED_TRACE(blocked);
    Write_Conf("server_name = a\nfolders = /v/A,\n", "A\n");
    m_nas.Write(UTF8_PATH, "folders = /v/A,");
    m_nas.Make_Dir(blocked);
    const std::string before = Snapshot();
    EXPECT_EQ(CONF_FILES_LINE,
              Answer_Text(Write_Kvx_Conf({{"server_name", "b"}}, {{"B", "/v/B"}})));
    EXPECT_EQ(before, Snapshot());
    for (const std::string& temp : temps)
      if (temp != blocked) {
        EXPECT_FALSE(m_nas.Exists(temp)) << temp;
      }
    rmdir(m_nas.Path(blocked).c_str());
  }
}

TEST_F(KvxConf, FailedRenameIsNoSuccess) {
  Write_Conf("folders = \n", "");
  // A directory with an entry in it at UTF8_PATH cannot be replaced by rename, so the final step
  // fails and the writer must report it.
  m_nas.Make_Dir(UTF8_PATH "/inside");
  EXPECT_EQ(CONF_FILES_LINE, Answer_Text(Write_Kvx_Conf({}, {{"B", "/v/B"}})));
}

// A writer killed at any moment leaves the three files all old or all new,
// as the next request finds them.
TEST_F(KvxConf, KilledWriterLeavesTheFilesAllOldOrAllNew) {
  T_SETTINGS old_settings, new_settings;
  T_FOLDERS old_folders, new_folders;
  // 3000 keys and folders make one write long enough for a kill to land inside it.
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    old_settings["old_key_" + n] = "old value " + n;
    new_settings["new_key_" + n] = "new value " + n;
    old_folders.emplace_back("Old " + n, "/volume1/old/" + n);
    new_folders.emplace_back("New " + n, "/volume1/new/\xC3\xA9" + n);
  }
  m_nas.Write(DBINFO_PATH, "1700000000\n1\n2\n3\n");
  EXPECT_TRUE(Write_Kvx_Conf(old_settings, old_folders).Ok());
  const std::string old_files = Snapshot();
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Write_Kvx_Conf(new_settings, new_folders).Ok());
  const auto write_us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start).count();
  const std::string new_files = Snapshot();

  std::mt19937 random(12345);
  // Kill moments spread over about one write, counted from the fork.
  std::uniform_int_distribution<long> delay_us(0, write_us + 1000);
  int killed_mid_way = 0;
  for (int round = 0; round < 100; ++round) {
    const bool towards_new = round % 2 == 0;
    // The flush keeps buffered output from being printed once by the parent and again by the
    // child.
    fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const T_STATUS written = Write_Kvx_Conf(towards_new ? new_settings : old_settings,
                                              towards_new ? new_folders : old_folders);
      // _exit leaves the child without running the test framework's exit handlers in the copied
      // process.
      _exit(written.Ok() ? 0 : 1);
    }
    usleep(delay_us(random));
    kill(pid, SIGKILL);
    // A child that ends as killed by SIGKILL was stopped before it finished; at least one of the
    // 100 rounds has to land that way.
    if (Wait_For_Child(pid, "the killed writer") == 128 + SIGKILL) ++killed_mid_way;

    // The next request completes or clears what the kill left.
    T_SETTINGS settings;
    ASSERT_TRUE(Walk_Kvx_Conf(settings).Ok());
    const std::string files = Snapshot();
    // Whatever moment the kill hit, the files must equal one of the two full states, never a mix.
    ASSERT_TRUE(files == old_files || files == new_files) << "round " << round;
  }
  EXPECT_GT(killed_mid_way, 0);
}

// A path that a hand-edited KVX.conf gives a line break through an escape
// keeps it through a rewrite, and the break never splits the folders line:
// otherwise the next read cuts that path and hands its piece on to the
// folders after it.
TEST_F(KvxConf, LineBreakInAPathStaysEscapedThroughARewrite) {
  Write_Conf("server_name = a\nfolders = /volume1/a\\u000Ab,/volume1/c\\u000D,/volume1/d,\n",
             "A\nC\nD\n");
  const char kListing[] =
      "{ \"success\": true, \"total\": 3, \"folder\": [ "
      "{ \"name\": \"A\", \"path\": \"\\/a\\nb\" }, "
      "{ \"name\": \"C\", \"path\": \"\\/c\\r\" }, "
      "{ \"name\": \"D\", \"path\": \"\\/d\" } ] }";
  EXPECT_EQ(kListing, m_nas.Get("act=getsharefolder").m_strBody);

  // Setting only the name rewrites KVX.conf, which must keep the two escapes, so the listing that
  // follows stays the same.
  EXPECT_EQ("{ \"success\": true }\n", m_nas.Post("act=set", "name=b").m_strBody);
  EXPECT_EQ("server_name = b\nfolders = /volume1/a\\u000Ab,/volume1/c\\u000D,/volume1/d,",
            m_nas.Read(KVX_CONF_PATH));
  EXPECT_EQ(kListing, m_nas.Get("act=getsharefolder").m_strBody);
}

// A folder whose directory name ends in a blank keeps that blank: the
// reader trims every piece, so the stored form must not end in one.
TEST_F(KvxConf, PathEndingInABlankKeepsIt) {
  Write_Conf("folders = /volume1/Music,\n", "Music\n");
  // The Music share points at /volume1/Music, so the added path "/Music/Live " becomes
  // "/volume1/Music/Live ".
  m_nas.Write(NAS_CONF_PATH, "[Shares]\nMusic = /volume1/Music\n");
  EXPECT_EQ("{ \"success\": true }\n",
            m_nas.Post("act=set", "addfoldername=Live&addfolderpath=%2FMusic%2FLive%20").m_strBody);
  EXPECT_EQ("folders = /volume1/Music,/volume1/Music/Live\\u0020,",
            m_nas.Read(KVX_CONF_PATH));
  EXPECT_EQ("{ \"success\": true, \"total\": 2, \"folder\": [ "
            "{ \"name\": \"Music\", \"path\": \"\\/Music\" }, "
            "{ \"name\": \"Live\", \"path\": \"\\/Music\\/Live \" } ] }",
            m_nas.Get("act=getsharefolder").m_strBody);
}

// A piece of the folders value that reads back as no path at all (a lone
// backslash) is an empty piece: its name is neither listed nor kept, so the
// listing and the next rewrite agree.
TEST_F(KvxConf, PieceDecodingToNoPathIsAnEmptyPiece) {
  // The lone backslash piece decodes to no path, so Odd is dropped. A rewrite then leaves
  // SHARE.conf as "A\nC\n", keeping names and pieces aligned.
  Write_Conf("server_name = a\nfolders = /volume1/A,\\,/volume1/C,\n", "A\nOdd\nC\n");
  const char kListing[] =
      "{ \"success\": true, \"total\": 2, \"folder\": [ "
      "{ \"name\": \"A\", \"path\": \"\\/A\" }, "
      "{ \"name\": \"C\", \"path\": \"\\/C\" } ] }";
  EXPECT_EQ(kListing, m_nas.Get("act=getsharefolder").m_strBody);
  T_READ r = Read_Conf();
  ASSERT_TRUE(r.m_status.Ok());
  EXPECT_EQ((T_FOLDERS{{"A", "/volume1/A"}, {"C", "/volume1/C"}}), r.m_vFolders);

  EXPECT_EQ("{ \"success\": true }\n", m_nas.Post("act=set", "name=b").m_strBody);
  EXPECT_EQ("A\nC\n", m_nas.Read(SHARE_CONF_PATH));
  EXPECT_EQ(kListing, m_nas.Get("act=getsharefolder").m_strBody);
}
