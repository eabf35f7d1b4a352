// The history of the configuration: what each change is said to change,
// restore and its undo byte for byte, the refused ids and damaged
// entries, the bounds, the names and format of its files (those of the
// first version too), and what the web server's user may plant there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "conf/app_paths.h"
#include "conf/history.h"
#include "conf/history_checksum.h"
#include "tests/conf_crash_fixture.h"
#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

std::string Conf_Files(const T_FAKE_NAS& nas) {
  return nas.Read(KVX_CONF_PATH) + "|" + nas.Read(SHARE_CONF_PATH) + "|" + nas.Read(UTF8_PATH);
}

std::set<std::string> History_Names(const T_FAKE_NAS& nas) {
  std::set<std::string> names;
  for (const auto& file : Kvx_Files(nas))
    if (file.first.rfind("history/", 0) == 0) names.insert(file.first.substr(8));
  return names;
}

// An entry's name: only digits. Any other name kept there is a copy's.
bool Is_Entry(const std::string& name) {
  return name.find_first_not_of("0123456789") == std::string::npos;
}

uint64_t History_Bytes(const T_FAKE_NAS& nas) {
  uint64_t bytes = 0;
  for (const auto& file : Kvx_Files(nas))
    if (file.first.rfind("history/", 0) == 0) bytes += file.second.size();
  return bytes;
}

// The ETag header's value of an answer, or empty.
std::string Entity_Tag(const T_CGI_RESULT& result) {
  const size_t at = result.m_strHeader.find("ETag: ");
  if (at == std::string::npos) return "";
  return result.m_strHeader.substr(at + 6, result.m_strHeader.find('\r', at) - at - 6);
}

// The Tallowcast-Change header's value of an answer, or empty.
std::string Change_Of(const T_CGI_RESULT& result) {
  static const std::regex line("\r\nTallowcast-Change: ([^\r]*)\r\n");
  std::smatch match;
  return std::regex_search(result.m_strHeader, match, line) ? match[1].str() : "";
}

// The ids that `history` lists, newest first, as "5 4 3".
std::string Listed_Ids(const T_FAKE_NAS& nas) {
  static const std::regex id("\"id\": ([0-9]+)");
  const std::string body = nas.Get("act=history&limit=100").m_strBody;
  std::string ids;
  for (std::sregex_iterator it(body.begin(), body.end(), id), end; it != end; ++it)
    ids += (ids.empty() ? "" : " ") + (*it)[1].str();
  return ids;
}

// KVX.conf of the six folders with a server name for which the checksum
// that names its copy is all decimal digits, the first not 0: a name that
// the first version took for an entry's number. About one text in 2,000.
std::string Kvx_Whose_Copy_Reads_As_A_Number(const T_FAKE_NAS& nas) {
  const std::string kvx = nas.Read(KVX_CONF_PATH);
  const size_t name = kvx.find("server_name = Den\n") + 14;
  for (int n = 0;; ++n) {
    const std::string text =
        kvx.substr(0, name) + "Attic " + std::to_string(n) + kvx.substr(name + 3);
    const std::string sum = History_Checksum_1(text);
    if (sum[0] != '0' && sum.find_first_not_of("0123456789") == std::string::npos) return text;
  }
}

}  // namespace

// Each kind is told by its own settings; a key the page does not show
// changes no kind, and the folders are told by any of their three places.
TEST(History, WhatEachChangeIsSaidToChange) {
  const std::string kvx = "language = en\nserver_name = Den\nrenderer_force_default = 0\n"
                          "auto_select_interface = true\nip_filter = 10.0.0.1,\nhttp_port = 8200\n"
                          "folders = /v/a,\n";
  const struct {
    const char* m_pszWhat;
    std::string m_strKvx, m_strShare, m_strUtf8;
    unsigned m_nKinds;
  } cases[] = {
      {"nothing", kvx, "a\n", "a,", 0},
      {"the name", "server_name = Attic\n" + kvx, "a\n", "a,", CHANGED_NAME},
      {"the language", "language = de\n" + kvx, "a\n", "a,", CHANGED_LANGUAGE},
      {"the renderer", "renderer_force_default = 1\n" + kvx, "a\n", "a,", CHANGED_RENDERER},
      {"the interface", "auto_select_interface = false\n" + kvx, "a\n", "a,",
       CHANGED_INTERFACE},
      {"a folder's path", "folders = /v/b,\n" + kvx, "a\n", "a,", CHANGED_FOLDERS},
      {"a folder's name", kvx, "b\n", "a,", CHANGED_FOLDERS},
      {"UTF8 alone", kvx, "a\n", "b,", CHANGED_FOLDERS},
      {"the blacklist", "ip_filter = 10.0.0.2,\n" + kvx, "a\n", "a,", CHANGED_BLACKLIST},
      {"another key", "http_port = 9000\n" + kvx, "a\n", "a,", 0},
      {"a comment", "# server_name = Attic\n" + kvx, "a\n", "a,", 0},
      {"two at once", "server_name = Attic\nip_filter = ,\n" + kvx, "a\n", "a,",
       CHANGED_NAME | CHANGED_BLACKLIST},
  };
  const std::string_view before[CONF_FILE_COUNT] = {kvx, "a\n", "a,"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    const std::string_view after[CONF_FILE_COUNT] = {c.m_strKvx, c.m_strShare, c.m_strUtf8};
    EXPECT_EQ(c.m_nKinds, Changed_Kinds(before, after));
  }
}

// Delete a folder, restore the entry of that change: the three files are
// what they were; restore the restore: what the delete made. Each restore
// is an entry of its own, and answers with the revision it wrote.
TEST(History, RestoreAndItsUndoGiveBackTheFilesByteForByte) {
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  const std::string before_delete = Conf_Files(nas);
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "delfolder=Folder3").m_strBody);
  const std::string after_delete = Conf_Files(nas);
  ASSERT_NE(before_delete, after_delete);

  const T_CGI_RESULT listed = nas.Get("act=history");
  EXPECT_EQ("{ \"success\": true, \"total\": 1, \"changes\": [ { \"id\": 1, \"time\": ",
            listed.m_strBody.substr(0, 63));
  EXPECT_NE(std::string::npos, listed.m_strBody.find("\"what\": [ \"folders\" ] } ] }"));
  const std::string one = nas.Get("act=history&id=1").m_strBody;
  EXPECT_NE(std::string::npos, one.find("{ \"name\": \"Folder3\", \"path\": \"\\/Music\\/Folder3\" }"));
  EXPECT_NE(std::string::npos, one.find("\"after\": { \"name\": \"Den\""));

  const T_CGI_RESULT restored = nas.Post("act=restore", "id=1");
  ASSERT_EQ(SUCCESS_LINE, restored.m_strBody);
  EXPECT_EQ(before_delete, Conf_Files(nas));
  EXPECT_EQ(Entity_Tag(nas.Get("act=get")), Entity_Tag(restored));
  EXPECT_NE(std::string::npos,
            nas.Get("act=history").m_strBody.find(
                "\"total\": 2, \"changes\": [ { \"id\": 2, "));
  EXPECT_NE(std::string::npos,
            nas.Get("act=history&limit=1").m_strBody.find("\"what\": [ \"folders\", \"restore\" ]"));

  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=restore", "id=2").m_strBody);
  EXPECT_EQ(after_delete, Conf_Files(nas));
  EXPECT_NE(std::string::npos, nas.Get("act=history&page=2&limit=2").m_strBody.find(
                                   "\"total\": 3, \"changes\": [ { \"id\": 1, "));
}

// An id that names no kept entry, an entry whose copy is damaged, gone or
// said to be larger than the history holds, and a restore or revert that
// is no POST change nothing.
TEST(History, RefusedRestoresAndRevertsWriteNothing) {
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "name=Attic").m_strBody);
  const std::string files = Conf_Files(nas);
  const std::set<std::string> history = History_Names(nas);
  for (const std::string act : {"act=restore", "act=revert"}) {
    SCOPED_TRACE(act);
    for (const char* id : {"", "0", "-1", "+1", "1x", " 1", "0x1", "2", "99999999999999999999"}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(NO_CHANGE_LINE, nas.Post(act, std::string("id=") + id).m_strBody);
      EXPECT_EQ(NO_CHANGE_LINE, nas.Get(std::string("act=history&id=") + id).m_strBody);
    }
    EXPECT_EQ(NO_CHANGE_LINE, nas.Post(act, "").m_strBody);
    EXPECT_EQ(BAD_REQUEST_LINE, nas.Get(act + "&id=1").m_strBody);
  }

  // The copy of KVX.conf that entry 1 names, damaged in place, then gone.
  std::string copy;
  for (const std::string& name : history)
    if (!Is_Entry(name) && nas.Read(HISTORY_DIR "/" + name).find("Den") != std::string::npos)
      copy = name;
  ASSERT_FALSE(copy.empty());
  const std::string whole = nas.Read(HISTORY_DIR "/" + copy);
  std::string damaged = whole;
  damaged[0] ^= 1;
  nas.Write(HISTORY_DIR "/" + copy, damaged);
  EXPECT_EQ(DAMAGED_CHANGE_LINE, nas.Post("act=restore", "id=1").m_strBody);
  EXPECT_EQ(DAMAGED_CHANGE_LINE, nas.Post("act=revert", "id=1").m_strBody);
  EXPECT_EQ(DAMAGED_CHANGE_LINE, nas.Get("act=history&id=1").m_strBody);
  unlink(nas.Path(HISTORY_DIR "/" + copy).c_str());
  EXPECT_EQ(DAMAGED_CHANGE_LINE, nas.Post("act=restore", "id=1").m_strBody);
  EXPECT_EQ(DAMAGED_CHANGE_LINE, nas.Post("act=revert", "id=1").m_strBody);
  EXPECT_EQ(files, Conf_Files(nas));
  nas.Write(HISTORY_DIR "/" + copy, whole);

  // An entry naming a copy beyond the history's bytes, planted whole with
  // that copy: no change ever made one, and it is not read.
  T_HISTORY_ENTRY entry;
  ASSERT_TRUE(Parse_History_Entry(nas.Read(HISTORY_DIR "/1"), entry));
  const std::string large = "server_name = Large\n" + std::string(HISTORY_MAX_BYTES, '#');
  entry.m_astrCopy[CONF_KVX] = "sum1-" + History_Checksum_1(large);
  entry.m_anSize[CONF_KVX] = large.size();
  nas.Write(HISTORY_DIR "/" + entry.m_astrCopy[CONF_KVX], large);
  nas.Write(HISTORY_DIR "/2", History_Entry_Text(entry));
  EXPECT_EQ(DAMAGED_CHANGE_LINE, nas.Post("act=restore", "id=2").m_strBody);
  EXPECT_EQ(DAMAGED_CHANGE_LINE, nas.Post("act=revert", "id=2").m_strBody);
  EXPECT_EQ(DAMAGED_CHANGE_LINE, nas.Get("act=history&id=2").m_strBody);
  EXPECT_EQ(files, Conf_Files(nas));
}

// The newest 50 entries are kept, oldest removed first, with the copies
// that only they named; a content kept once however many entries name it.
TEST(History, KeepsTheNewestFiftyAndTheCopiesTheyName) {
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  for (int n = 1; n <= 53; ++n)
    ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "name=N" + std::to_string(n)).m_strBody);
  const std::set<std::string> names = History_Names(nas);
  std::set<std::string> entries, copies;
  for (const std::string& name : names) (Is_Entry(name) ? entries : copies).insert(name);
  EXPECT_EQ(50u, entries.size());
  EXPECT_EQ(0u, entries.count("3"));
  EXPECT_EQ(1u, entries.count("4"));
  EXPECT_EQ(1u, entries.count("53"));
  // Each entry's own KVX.conf, and one SHARE.conf and UTF8 for all.
  EXPECT_EQ(52u, copies.size());
  EXPECT_NE(std::string::npos, nas.Get("act=history").m_strBody.find("\"total\": 50,"));
}

// Together the entries and copies take at most 8 MiB: a large KVX.conf
// leaves room for few; the newest always stays.
TEST(History, KeepsWithinItsBytes) {
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  nas.Write(KVX_CONF_PATH, nas.Read(KVX_CONF_PATH) + "\nnotes = " + std::string(3 << 20, 'x'));
  for (int n = 1; n <= 4; ++n)
    ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "name=N" + std::to_string(n)).m_strBody);
  EXPECT_LE(History_Bytes(nas), HISTORY_MAX_BYTES);
  EXPECT_TRUE(nas.Exists(HISTORY_DIR "/4"));
  EXPECT_FALSE(nas.Exists(HISTORY_DIR "/2"));
  const std::string before = Conf_Files(nas);
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=restore", "id=4").m_strBody);
  EXPECT_NE(before, Conf_Files(nas));
  EXPECT_NE(std::string::npos, nas.Read(KVX_CONF_PATH).find("server_name = N3\n"));
}

// What the web server's user may plant in the history: a link to a file
// elsewhere, a FIFO, a file too large to be an entry, a torn entry. None
// is listed or restored, none holds a request, and nothing outside is
// read or changed.
TEST(History, PlantedEntriesChangeNothingOutside) {
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "name=Attic").m_strBody);
  const std::string whole = nas.Read(HISTORY_DIR "/1");
  nas.Write("/elsewhere/secret", whole);
  ASSERT_EQ(0, symlink(nas.Path("/elsewhere/secret").c_str(), nas.Path(HISTORY_DIR "/7").c_str()));
  ASSERT_EQ(0, mkfifo(nas.Path(HISTORY_DIR "/8").c_str(), 0600));
  nas.Write(HISTORY_DIR "/9", whole + std::string(1 << 20, '\n'));
  nas.Write(HISTORY_DIR "/10", whole.substr(0, whole.size() / 2));
  ASSERT_EQ(0, symlink(nas.Path("/elsewhere/secret").c_str(),
                       nas.Path(HISTORY_DIR "/0123456789abcdef").c_str()));

  const std::string listed = nas.Get("act=history").m_strBody;
  EXPECT_NE(std::string::npos, listed.find("\"total\": 1,")) << listed;
  for (const char* id : {"7", "8", "9", "10"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(NO_CHANGE_LINE, nas.Post("act=restore", std::string("id=") + id).m_strBody);
  }
  // A change numbers past them, and its pruning removes no file elsewhere.
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "name=Den").m_strBody);
  EXPECT_TRUE(nas.Exists(HISTORY_DIR "/11"));
  EXPECT_EQ(whole, nas.Read("/elsewhere/secret"));

  // The history folder itself swapped for a link: nothing is written
  // through it.
  ASSERT_EQ(0, rename(nas.Path(HISTORY_DIR).c_str(), nas.Path("/elsewhere/old").c_str()));
  nas.Make_Dir("/elsewhere/target");
  ASSERT_EQ(0, symlink(nas.Path("/elsewhere/target").c_str(), nas.Path(HISTORY_DIR).c_str()));
  EXPECT_EQ(CONF_FILES_LINE, nas.Post("act=set", "name=Again").m_strBody);
  EXPECT_NE(std::string::npos, nas.Read(KVX_CONF_PATH).find("server_name = Den\n"));
  EXPECT_TRUE(Kvx_Files(nas).count("KVX.conf"));
  EXPECT_EQ(0u, History_Names(nas).size());
}

// The checksum that names the copies and closes the entries is a lasting
// format: these digits must never change.
TEST(History, ChecksumOfItsFilesIsFrozen) {
  const struct {
    std::string m_strBytes;
    const char* m_pszSum;
  } vectors[] = {
      {"", "cbf29ce484222325"},
      {"a", "af63dd4c8601ee3f"},
      {"abcdefgh", "3919f6b1c62e41a4"},
      {"The history of the configuration\n", "93048309d3718abf"},
      {"Fotos K\xc3\xb6ln\n", "8b737b77cd9e9d98"},
      {"\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4\xf3\xf2\xf1\xf0\xef\xee\xed",
       "492137124b20f5c9"},
  };
  for (const auto& v : vectors)
    EXPECT_EQ(v.m_pszSum, History_Checksum_1(v.m_strBytes)) << v.m_strBytes;
}

// An entry as the first version wrote it, with its copies, one of them
// named by a checksum of only decimal digits: listed, shown and restored
// byte for byte, and that copy never taken for an entry.
TEST(History, ReadsTheEntriesAndCopiesOfItsFirstVersion) {
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  const std::string six = "/volume1/Music/Folder1,/volume1/Music/Folder2,/volume1/Music/Folder3,"
                          "/volume1/Music/Folder4,/volume1/Music/Folder5,/volume1/Music/Folder6,";
  const std::string kvx = "language = en\nserver_name = Attic 662\nfolders = " + six;
  nas.Write(HISTORY_DIR "/1733761265621358", kvx);
  nas.Write(HISTORY_DIR "/509923ec6722ba63", nas.Read(SHARE_CONF_PATH));
  nas.Write(HISTORY_DIR "/55f8b13e69f75ed2", nas.Read(UTF8_PATH));
  nas.Write(HISTORY_DIR "/1",
            "history 1\ntime 1700000000\nwhat name\n"
            "file KVX.conf 1733761265621358 186\n"
            "file SHARE.conf 509923ec6722ba63 48\n"
            "file UTF8 55f8b13e69f75ed2 148\n"
            "end 30ae3f035958d06a\n");
  const std::string current = Conf_Files(nas);

  EXPECT_EQ("{ \"success\": true, \"total\": 1, \"changes\": [ { \"id\": 1, \"time\": 1700000000, "
            "\"what\": [ \"name\" ] } ] }",
            nas.Get("act=history").m_strBody);
  EXPECT_NE(std::string::npos,
            nas.Get("act=history&id=1").m_strBody.find("\"before\": { \"name\": \"Attic 662\""));
  const T_CGI_RESULT restored = nas.Post("act=restore", "id=1");
  ASSERT_EQ(SUCCESS_LINE, restored.m_strBody);
  EXPECT_EQ("2", Change_Of(restored));
  EXPECT_EQ(kvx + "|" + nas.Read(SHARE_CONF_PATH) + "|" + nas.Read(UTF8_PATH), Conf_Files(nas));
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=restore", "id=2").m_strBody);
  EXPECT_EQ(current, Conf_Files(nas));
  EXPECT_EQ("3 2 1", Listed_Ids(nas));
  EXPECT_TRUE(nas.Exists(HISTORY_DIR "/1733761265621358"));
}

// A configuration whose copy's checksum is all decimal digits: each change
// after it still gets its entry, numbered on, and the undo of the last
// change takes back that change alone. (The first version numbered the
// next entry after the copy's name, and pruned it at once as a copy no
// entry named: every later change answered success and kept no entry.)
TEST(History, ACopyWhoseNameReadsAsANumberLeavesTheNumberingAlone) {
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  nas.Write(KVX_CONF_PATH, Kvx_Whose_Copy_Reads_As_A_Number(nas));
  for (int n = 1; n <= 5; ++n) {
    const T_CGI_RESULT set = nas.Post("act=set", "name=N" + std::to_string(n));
    ASSERT_EQ(SUCCESS_LINE, set.m_strBody);
    EXPECT_EQ(std::to_string(n), Change_Of(set));
  }
  EXPECT_EQ("5 4 3 2 1", Listed_Ids(nas));
  T_CGI_REQUEST undo;
  undo.m_strMethod = "POST";
  undo.m_strBody = "act=revert&id=5";
  undo.m_vExtraEnv = {"HTTP_IF_MATCH=" + Entity_Tag(nas.Get("act=get"))};
  ASSERT_EQ(SUCCESS_LINE, nas.Run_Cgi(undo).m_strBody);
  EXPECT_NE(std::string::npos, nas.Read(KVX_CONF_PATH).find("server_name = N4\n"));
}

// Names that are no entry or copy of the history's (one of 18 digits, one
// beyond the entries' range, a torn entry, leading zeros, other words),
// and names at the top of the entries' range, never block a change: it is
// numbered past them, never with the number of an entry that stands, and
// only copies no entry names are pruned.
TEST(History, NamesOfNeitherKindNeverBlockAChange) {
  const struct {
    const char* m_pszWhat;
    std::vector<std::string> m_vPlanted;
    const char* m_pszNext;
  } cases[] = {
      {"nothing", {}, "2"},
      {"a torn entry above", {"7"}, "8"},
      {"18 digits", {"999999999999999999"}, "2"},
      {"16 digits", {"1000000000000000"}, "2"},
      {"leading zeros and words", {"0017", "notes", "sum1-", "2.tmp"}, "2"},
      {"the last number", {"999999999999999"}, "2"},
      {"the last number and the next", {"999999999999999", "2"}, "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    T_FAKE_NAS nas;
    Install_Six_Folders(nas);
    ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "name=Attic").m_strBody);
    for (const std::string& name : c.m_vPlanted) nas.Write(HISTORY_DIR "/" + name, "planted");
    const T_CGI_RESULT set = nas.Post("act=set", "name=Den");
    ASSERT_EQ(SUCCESS_LINE, set.m_strBody);
    EXPECT_EQ(c.m_pszNext, Change_Of(set));
    EXPECT_EQ(std::string(c.m_pszNext) + " 1", Listed_Ids(nas));
    for (const std::string& name : c.m_vPlanted)
      EXPECT_EQ(name != "1000000000000000", nas.Exists(HISTORY_DIR "/" + name)) << name;
  }
}

// The entry of this version: its version first, the change it took back,
// copies named by the checksum's version and the checksum, which the
// answer's Tallowcast-Change and the listing's "of" name too.
TEST(History, WritesItsEntriesInItsCurrentVersion) {
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  const std::string replaced[] = {nas.Read(KVX_CONF_PATH), nas.Read(SHARE_CONF_PATH),
                                  nas.Read(UTF8_PATH)};
  ASSERT_EQ("1", Change_Of(nas.Post("act=set", "name=Attic")));
  const T_CGI_RESULT restored = nas.Post("act=restore", "id=1");
  ASSERT_EQ(SUCCESS_LINE, restored.m_strBody);
  EXPECT_EQ("2", Change_Of(restored));
  EXPECT_EQ("", Change_Of(nas.Post("act=set", "name=Den"))) << "nothing changed, no entry";

  const std::string entry = nas.Read(HISTORY_DIR "/1");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(entry, match,
                               std::regex("history 2\ntime [0-9]+\nwhat name\n"
                                          "file KVX.conf (sum1-[0-9a-f]{16}) ([0-9]+)\n"
                                          "file SHARE.conf (sum1-[0-9a-f]{16}) ([0-9]+)\n"
                                          "file UTF8 (sum1-[0-9a-f]{16}) ([0-9]+)\n"
                                          "end ([0-9a-f]{16})\n")))
      << entry;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ("sum1-" + History_Checksum_1(replaced[i]), match[1 + 2 * i].str());
    EXPECT_EQ(std::to_string(replaced[i].size()), match[2 + 2 * i].str());
    EXPECT_EQ(replaced[i], nas.Read(HISTORY_DIR "/" + match[1 + 2 * i].str()));
  }
  EXPECT_EQ(History_Checksum_1(entry.substr(0, entry.rfind("end "))), match[7].str());
  EXPECT_TRUE(std::regex_match(nas.Read(HISTORY_DIR "/2"),
                               std::regex("history 2\ntime [0-9]+\nwhat name restore\nof 1\n"
                                          "(file [^\n]*\n){3}end [0-9a-f]{16}\n")));
  const std::string listed = nas.Get("act=history").m_strBody;
  EXPECT_NE(std::string::npos, listed.find("\"id\": 2, \"time\": "));
  EXPECT_NE(std::string::npos, listed.find("\"what\": [ \"name\", \"restore\" ], \"of\": 1 }"));
  EXPECT_NE(std::string::npos, nas.Get("act=history&id=2").m_strBody.find(
                                   "\"what\": [ \"name\", \"restore\" ], \"of\": 1, \"before\": "));
}

// A NAS whose UTF8 was never written: the first folder change writes it,
// and putting back the configuration before it (a restore, or the revert
// of that change) writes UTF8 from the folders put back, so the three
// files list the same folders again.
TEST(History, PuttingBackAnEntryWithoutUtf8KeepsTheFilesInStep) {
  for (const char* act : {"act=restore", "act=revert"}) {
    SCOPED_TRACE(act);
    T_FAKE_NAS nas;
    Install_Six_Folders(nas);
    const std::string utf8 = nas.Read(UTF8_PATH);
    const std::string before = Conf_Files(nas);
    unlink(nas.Path(UTF8_PATH).c_str());
    ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "delfolder=Folder1").m_strBody);
    ASSERT_EQ(std::string::npos, nas.Read(UTF8_PATH).find("Folder1"));
    ASSERT_EQ(SUCCESS_LINE, nas.Post(act, "id=1").m_strBody);
    EXPECT_EQ(before, Conf_Files(nas));
    EXPECT_EQ(utf8, nas.Read(UTF8_PATH));
  }
}

// A kill between a change and its pruning leaves more entries than the
// history keeps: the listing keeps to the pruning's rule all the same, the
// entries beyond it are no longer there to restore, and the next change
// prunes them.
TEST(History, ListsNoMoreThanItKeepsAfterAKillBeforeItsPruning) {
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  std::map<std::string, std::string> ever;
  for (int n = 1; n <= 52; ++n) {
    ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "name=N" + std::to_string(n)).m_strBody);
    for (const auto& file : Kvx_Files(nas))
      if (file.first.rfind("history/", 0) == 0) ever[file.first] = file.second;
  }
  for (const auto& file : ever) nas.Write(std::string(KVX_DIR "/") + file.first, file.second);
  ASSERT_TRUE(nas.Exists(HISTORY_DIR "/1"));

  EXPECT_NE(std::string::npos, nas.Get("act=history").m_strBody.find("\"total\": 50,"));
  EXPECT_EQ(NO_CHANGE_LINE, nas.Get("act=history&id=2").m_strBody);
  EXPECT_EQ(NO_CHANGE_LINE, nas.Post("act=restore", "id=1").m_strBody);
  EXPECT_EQ(NO_CHANGE_LINE, nas.Post("act=revert", "id=2").m_strBody);
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "name=Den").m_strBody);
  EXPECT_FALSE(nas.Exists(HISTORY_DIR "/3"));
  EXPECT_TRUE(nas.Exists(HISTORY_DIR "/4"));
}
