// The undo of one change ("revert"): a change taken back while a later one
// stays leaves the files that the later change alone would have made; what
// was changed again since is refused and nothing written; and its corners
// (nothing changed since, the undo of a restore or of an undo, the last
// folder, an entry whose next one kept no copies).
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "conf/app_paths.h"
#include "tests/conf_crash_fixture.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

namespace {

std::string Conf_Files(const T_FAKE_NAS& nas) {
  return nas.Read(KVX_CONF_PATH) + "|" + nas.Read(SHARE_CONF_PATH) + "|" + nas.Read(UTF8_PATH);
}

// The six folders, two blocked addresses and a chosen interface, on a NAS
// with two network interfaces.
void Lay_Out_Nas(const T_FAKE_NAS& nas) {
  Install_Six_Folders(nas);
  nas.Write(KVX_CONF_PATH, "auto_select_interface = false\nip_filter = 10.0.0.1,10.0.0.2,\n"
                           "network_interface = eth0\nrenderer_force_default = 0\n" +
                               nas.Read(KVX_CONF_PATH));
  Add_Net_Interface(nas, "eth0", "0x1003");
  Add_Net_Interface(nas, "eth1", "0x1003");
}

// The form body of a `set` that blocks (or with `enable`, unblocks) one
// address.
std::string Block(const std::string& address, bool enable = false) {
  return "blacklist=" + Url_Encode("[{\"ip\":\"" + address + "\",\"enable\":" +
                                   (enable ? "true" : "false") + "}]");
}

// The Tallowcast-Change header's value of an answer, or empty.
std::string Change_Of(const T_CGI_RESULT& result) {
  static const std::regex line("\r\nTallowcast-Change: ([^\r]*)\r\n");
  std::smatch match;
  return std::regex_search(result.m_strHeader, match, line) ? match[1].str() : "";
}

// A change, and a later one made in another window.
struct T_TWO_CHANGES {
  const char* m_pszWhat;
  std::string m_strChange;
  std::string m_strLater;
};

const std::string kAddRock = "addfoldername=Rock&addfolderpath=%2FMusic%2FRock";
const std::string kAddJazz = "addfoldername=Jazz&addfolderpath=%2FMusic%2FJazz";

}  // namespace

// The change is taken back and the later one kept: the three files are
// byte for byte those of the later change made alone, and the revert is a
// change of its own that names the one it took back.
TEST(Revert, TakesBackOneChangeAndKeepsTheLaterOne) {
  const T_TWO_CHANGES cases[] = {
      {"a name; a folder added", "name=Attic", kAddRock},
      {"a folder added; a name", kAddRock, "name=Attic"},
      {"a folder removed from the middle; one added at the end", "delfolder=Folder3", kAddJazz},
      {"the first folder removed; the next one removed", "delfolder=Folder1",
       "delfolder=Folder2"},
      {"a folder renamed; one added", "oldfoldername=Folder2&newfoldername=Two", kAddRock},
      {"a folder moved; a name", "oldfoldername=Folder2&newfolderpath=%2FMusic%2FElsewhere",
       "name=Attic"},
      {"a folder renamed and moved; one removed",
       "oldfoldername=Folder2&newfoldername=Two&newfolderpath=%2FMusic%2FTwo",
       "delfolder=Folder4"},
      {"the order; a name", Move_To_End_Body("Folder1"), "name=Attic"},
      {"an address blocked; another unblocked", Block("10.0.0.3"), Block("10.0.0.1", true)},
      {"an address unblocked; another blocked", Block("10.0.0.2", true), Block("10.0.0.9")},
      {"the first address unblocked; the other one too", Block("10.0.0.1", true),
       Block("10.0.0.2", true)},
      {"the language; the renderer and a name", "language=de-DE",
       "renderer_force_default=1&name=Attic"},
      {"the interface; a name", "interface=LAN2", "name=Attic"},
      {"several at once; a folder added",
       "name=Attic&language=ja-JP&" + kAddRock + "&" + Block("10.0.0.3"), kAddJazz},
  };
  for (const T_TWO_CHANGES& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    T_FAKE_NAS alone;
    Lay_Out_Nas(alone);
    ASSERT_EQ(SUCCESS_LINE, alone.Post("act=set", c.m_strLater).m_strBody);

    T_FAKE_NAS nas;
    Lay_Out_Nas(nas);
    ASSERT_EQ("1", Change_Of(nas.Post("act=set", c.m_strChange)));
    ASSERT_EQ("2", Change_Of(nas.Post("act=set", c.m_strLater)));
    const T_CGI_RESULT reverted = nas.Post("act=revert", "id=1");
    ASSERT_EQ(SUCCESS_LINE, reverted.m_strBody);
    EXPECT_EQ("3", Change_Of(reverted));
    EXPECT_EQ(Conf_Files(alone), Conf_Files(nas));
    EXPECT_TRUE(std::regex_search(nas.Get("act=history&limit=1").m_strBody,
                                  std::regex("\"what\": \\[ [^\\]]*\"revert\" \\], \"of\": 1 }")));
  }
}

// When something the change touched was changed again since: 5407, and
// nothing written.
TEST(Revert, RefusesWhatWasChangedAgainSince) {
  const T_TWO_CHANGES cases[] = {
      {"a name; the name again", "name=Attic", "name=Cellar"},
      {"a folder added; removed", kAddRock, "delfolder=Rock"},
      {"a folder added; renamed", kAddRock, "oldfoldername=Rock&newfoldername=Stone"},
      {"a folder removed; its name taken", "delfolder=Folder3",
       "addfoldername=Folder3&addfolderpath=%2FMusic%2FOther"},
      {"a folder removed; its path taken", "delfolder=Folder3",
       "addfoldername=Three&addfolderpath=%2FMusic%2FFolder3"},
      {"a folder renamed; renamed again", "oldfoldername=Folder2&newfoldername=Two",
       "oldfoldername=Two&newfoldername=Deux"},
      {"a folder moved; moved again", "oldfoldername=Folder2&newfolderpath=%2FMusic%2FA",
       "oldfoldername=Folder2&newfolderpath=%2FMusic%2FB"},
      {"the order; the order again", Move_To_End_Body("Folder1"), Move_To_End_Body("Folder2")},
      {"an address blocked; unblocked", Block("10.0.0.3"), Block("10.0.0.3", true)},
      {"an address unblocked; blocked again", Block("10.0.0.1", true), Block("10.0.0.1")},
      {"the interface; the interface again", "interface=LAN2", "interface=Auto"},
  };
  for (const T_TWO_CHANGES& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    T_FAKE_NAS nas;
    Lay_Out_Nas(nas);
    ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", c.m_strChange).m_strBody);
    ASSERT_EQ("2", Change_Of(nas.Post("act=set", c.m_strLater)));
    const std::string files = Conf_Files(nas);
    const T_CGI_RESULT refused = nas.Post("act=revert", "id=1");
    EXPECT_EQ(CHANGED_AGAIN_LINE, refused.m_strBody);
    EXPECT_EQ("", Change_Of(refused));
    EXPECT_EQ(files, Conf_Files(nas));
    EXPECT_FALSE(nas.Exists(HISTORY_DIR "/3"));
  }
}

// With nothing changed since, the files before the change come back byte
// for byte, as written by hand; the undo of that undo makes the change
// again, and so does the undo of a restore that had taken it back, while
// a change made after the restore stays.
TEST(Revert, UndoesRestoresAndUndosToo) {
  T_FAKE_NAS nas;
  Lay_Out_Nas(nas);
  nas.Write(KVX_CONF_PATH, "# written by hand\n" + nas.Read(KVX_CONF_PATH));
  const std::string before = Conf_Files(nas);
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "name=Attic&" + kAddRock).m_strBody);
  const std::string changed = Conf_Files(nas);
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=revert", "id=1").m_strBody);
  EXPECT_EQ(before, Conf_Files(nas));
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=revert", "id=2").m_strBody);
  EXPECT_EQ(changed, Conf_Files(nas));

  ASSERT_EQ("4", Change_Of(nas.Post("act=restore", "id=1")));
  EXPECT_EQ(before, Conf_Files(nas));
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", kAddJazz).m_strBody);
  ASSERT_EQ("6", Change_Of(nas.Post("act=revert", "id=4")));
  const std::string listing = nas.Get("act=getsharefolder&limit=10").m_strBody;
  EXPECT_NE(std::string::npos, listing.find("\"total\": 8,")) << listing;
  EXPECT_NE(std::string::npos, nas.Read(KVX_CONF_PATH).find("server_name = Attic\n"));
  EXPECT_NE(std::string::npos,
            nas.Get("act=history&limit=1").m_strBody.find(
                "\"what\": [ \"name\", \"folders\", \"revert\" ], \"of\": 4 }"));
}

// As `set` never deletes the only folder, an undo never takes the last one
// away: 5401, nothing written.
TEST(Revert, LeavesAtLeastOneFolder) {
  for (bool changed_since : {false, true}) {
    SCOPED_TRACE(changed_since ? "another folder removed since" : "nothing changed since");
    T_FAKE_NAS nas;
    Lay_Out_Nas(nas);
    nas.Write(KVX_CONF_PATH, "folders = ,\n");
    nas.Write(SHARE_CONF_PATH, "");
    ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", kAddRock).m_strBody);
    if (changed_since) {
      ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", kAddJazz).m_strBody);
      ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "delfolder=Jazz").m_strBody);
      ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "name=Attic").m_strBody);
    }
    const std::string files = Conf_Files(nas);
    EXPECT_EQ(DEL_FOLDER_LINE, nas.Post("act=revert", "id=1").m_strBody);
    EXPECT_EQ(files, Conf_Files(nas));
  }
}

// What a change did is told from the next entry's copies: when that entry
// kept none (a configuration beyond the history's bytes), the change can
// no longer be told, as a damaged entry cannot. A stale If-Match and a GET
// change nothing either.
TEST(Revert, RefusesWhatItCannotTell) {
  T_FAKE_NAS nas;
  Lay_Out_Nas(nas);
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "name=Attic").m_strBody);
  nas.Write(KVX_CONF_PATH, nas.Read(KVX_CONF_PATH) + "notes = " + std::string(9 << 20, 'x') + "\n");
  ASSERT_EQ(SUCCESS_LINE, nas.Post("act=set", "language=de-DE").m_strBody);
  const std::string files = Conf_Files(nas);
  EXPECT_EQ(DAMAGED_CHANGE_LINE, nas.Post("act=revert", "id=1").m_strBody);

  T_CGI_REQUEST stale;
  stale.m_strMethod = "POST";
  stale.m_strBody = "act=revert&id=2";
  stale.m_vExtraEnv = {"HTTP_IF_MATCH=\"0123456789abcdef\""};
  EXPECT_EQ(CHANGED_SINCE_LINE, nas.Run_Cgi(stale).m_strBody);
  EXPECT_EQ(BAD_REQUEST_LINE, nas.Get("act=revert&id=2").m_strBody);
  EXPECT_EQ(files, Conf_Files(nas));
}
