// The history of the configuration: what each change is said to change,
// restore and its undo byte for byte, the refused ids and damaged
// entries, the bounds, and what the web server's user may plant there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "conf/app_paths.h"
#include "conf/history.h"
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

// An id that names no kept entry, an entry whose copy is damaged or gone,
// and a restore that is no POST change nothing.
TEST(History, RefusedRestoresWriteNothing) {
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "name=Attic").m_strBody);
  const std::string files = Conf_Files(nas);
  const std::set<std::string> history = History_Names(nas);
  for (const char* id : {"", "0", "-1", "+1", "1x", " 1", "0x1", "2", "99999999999999999999"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(NO_CHANGE_LINE, nas.Post("act=restore", std::string("id=") + id).m_strBody);
    EXPECT_EQ(NO_CHANGE_LINE, nas.Get(std::string("act=history&id=") + id).m_strBody);
  }
  EXPECT_EQ(NO_CHANGE_LINE, nas.Post("act=restore", "").m_strBody);
  EXPECT_EQ(BAD_REQUEST_LINE, nas.Get("act=restore&id=1").m_strBody);

  // The copy of KVX.conf that entry 1 names, damaged in place, then gone.
  std::string copy;
  for (const std::string& name : history)
    if (name.size() == 16 && nas.Read(HISTORY_DIR "/" + name).find("Den") != std::string::npos)
      copy = name;
  ASSERT_FALSE(copy.empty());
  std::string damaged = nas.Read(HISTORY_DIR "/" + copy);
  damaged[0] ^= 1;
  nas.Write(HISTORY_DIR "/" + copy, damaged);
  EXPECT_EQ(DAMAGED_CHANGE_LINE, nas.Post("act=restore", "id=1").m_strBody);
  EXPECT_EQ(DAMAGED_CHANGE_LINE, nas.Get("act=history&id=1").m_strBody);
  unlink(nas.Path(HISTORY_DIR "/" + copy).c_str());
  EXPECT_EQ(DAMAGED_CHANGE_LINE, nas.Post("act=restore", "id=1").m_strBody);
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
  for (const std::string& name : names) (name.size() == 16 ? copies : entries).insert(name);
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
