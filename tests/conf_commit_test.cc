// The configuration written as one change: a failing write, flush or
// rename at each step, unchanged files left alone, a read-only volume, and
// files that are not regular ones.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "conf/app_paths.h"
#include "conf/kvx_conf.h"
#include "cgi/finish_change.h"
#include "conf/kvx_keys.h"
#include "platform/file_commit.h"
#include "platform/file_lock.h"
#include "platform/nas_files.h"
#include "service/service_control.h"
#include "tests/conf_crash_fixture.h"
#include "tests/error_env.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"
#include "text/text_codec.h"

namespace {

// The three files the writer replaces.
std::string Conf_Files(const T_FAKE_NAS& nas) {
  return nas.Read(KVX_CONF_PATH) + "|" + nas.Read(SHARE_CONF_PATH) + "|" + nas.Read(UTF8_PATH);
}

// The names of kvx/ and of the temporaries of its history: the entries and
// copies that changes keep there are not what these tests look at.
std::set<std::string> Kvx_Names(const T_FAKE_NAS& nas) {
  std::set<std::string> names;
  for (const auto& file : Kvx_Files(nas))
    if (file.first.rfind("history/", 0) != 0 || file.first.rfind(".tmp") != std::string::npos)
      names.insert(file.first);
  return names;
}

// A commit record as the writer makes one, of `lines` (each a temporary,
// its target, a size and a checksum), whole or not as they are.
std::string Record_Of(const std::vector<std::string>& lines) {
  std::string text = "commit 1\n";
  for (const std::string& line : lines) text += line + "\n";
  return text + "end " + Commit_Checksum(text) + "\n";
}

// The record line naming the temporary of `path` as holding `content`.
std::string Line_For(const char* path, const std::string& content) {
  const std::string name = strrchr(path, '/') + 1;
  return name + ".tmp " + name + " " + std::to_string(content.size()) + " " +
         Commit_Checksum(content);
}

ino_t Inode_Of(const T_FAKE_NAS& nas, const char* path) {
  struct stat st;
  return stat(nas.Path(path).c_str(), &st) == 0 ? st.st_ino : 0;
}

class ConfCommit : public ::testing::Test {
 protected:
  // The six folders' configuration, and the settings and folders of a
  // change of all three files: a new name, the first folder moved last.
  void SetUp() override {
    Install_Six_Folders(m_nas);
    m_strOld = Conf_Files(m_nas);
    m_setAtRest = Kvx_Names(m_nas);
    T_DBINFO dbinfo;
    ASSERT_TRUE(Read_Kvx_Conf(m_mSettings, m_vFolders, dbinfo).Ok());
    m_mSettings.erase(KVX_KEY_FOLDERS);
    m_mSettings["server_name"] = "Renamed";
    std::rotate(m_vFolders.begin(), m_vFolders.begin() + 1, m_vFolders.end());
  }

  // Reads the configuration as the next request does, and tells which it
  // found: "old", "new" or what else.
  std::string Read_Back() {
    T_SETTINGS settings;
    T_FOLDERS folders;
    T_DBINFO dbinfo;
    if (!Read_Kvx_Conf(settings, folders, dbinfo).Ok()) return "unreadable";
    settings.erase(KVX_KEY_FOLDERS);
    const std::string files = Conf_Files(m_nas);
    if (files == m_strOld) return "old";
    return settings == m_mSettings && folders == m_vFolders ? "new" : "a mix: " + files;
  }

  // The change decided, KVX.conf renamed already, the second rename
  // failed: new names beside old paths on the disk, the record and two
  // temporaries beside them.
  void Leave_Change_Half_Made() {
    Install_Six_Folders(m_nas);
    T_ERROR_ENV env;
    env.Fail(T_ERROR_ENV::RENAME, 2);
    ASSERT_EQ(CONF_FILES_LINE, Answer_Text(Write_Kvx_Conf(m_mSettings, m_vFolders)));
    ASSERT_TRUE(m_nas.Exists(CONF_COMMIT_PATH));
  }

  T_FAKE_NAS m_nas;
  std::string m_strOld;
  std::set<std::string> m_setAtRest;
  T_SETTINGS m_mSettings;
  T_FOLDERS m_vFolders;
};

}  // namespace

// Until the commit record is durable a failure changes nothing; after it,
// the change is decided and the next request completes it. Either way the
// answer is 5006, and nothing is left behind once the next request is done.
TEST_F(ConfCommit, FailureAtEachStepLeavesOldOrCompletesNew) {
  // The order of calls: the three temporaries, the copies of the three
  // files replaced and the history entry in the history folder, and the
  // record written, each flushed, the directory and the history folder
  // flushed (decided), the three renames (and those in the history
  // folder), both flushed again, the record removed.
  const struct {
    T_ERROR_ENV::T_CALL m_eCall;
    int m_nNth;
    const char* m_pszStep;
    const char* m_pszFound;
  } cases[] = {
      {T_ERROR_ENV::WRITE, 1, "KVX.conf's temporary written", "old"},
      {T_ERROR_ENV::WRITE, 2, "SHARE.conf's temporary written", "old"},
      {T_ERROR_ENV::WRITE, 3, "UTF8's temporary written", "old"},
      {T_ERROR_ENV::WRITE, 4, "the first copy written", "old"},
      {T_ERROR_ENV::WRITE, 7, "the history entry written", "old"},
      {T_ERROR_ENV::WRITE, 8, "the record written", "old"},
      {T_ERROR_ENV::SYNC, 1, "KVX.conf's temporary flushed", "old"},
      {T_ERROR_ENV::SYNC, 2, "SHARE.conf's temporary flushed", "old"},
      {T_ERROR_ENV::SYNC, 3, "UTF8's temporary flushed", "old"},
      {T_ERROR_ENV::SYNC, 7, "the history entry flushed", "old"},
      {T_ERROR_ENV::SYNC, 8, "the record flushed", "old"},
      {T_ERROR_ENV::SYNC, 9, "the directory flushed with the record", "old"},
      {T_ERROR_ENV::SYNC, 10, "the history folder flushed with the record", "old"},
      {T_ERROR_ENV::RENAME, 1, "KVX.conf renamed", "new"},
      {T_ERROR_ENV::RENAME, 2, "SHARE.conf renamed", "new"},
      {T_ERROR_ENV::RENAME, 3, "UTF8 renamed", "new"},
      {T_ERROR_ENV::SYNC, 11, "the directory flushed after the renames", "new"},
      {T_ERROR_ENV::SYNC, 12, "the history folder flushed after the renames", "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszStep);
    Install_Six_Folders(m_nas);
    T_STATUS written;
    {
      T_ERROR_ENV env;
      env.Fail(c.m_eCall, c.m_nNth);
      written = Write_Kvx_Conf(m_mSettings, m_vFolders);
    }
    EXPECT_EQ(CONF_FILES_LINE, Answer_Text(written));
    EXPECT_EQ(c.m_pszFound, Read_Back());
    EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
    // The history holds the entry of the change exactly when it happened.
    EXPECT_EQ(c.m_pszFound == std::string("new"), m_nas.Exists(HISTORY_DIR "/1"));
  }
  // One call more of each kind than the table lists fails nothing.
  for (const auto& beyond : {std::make_pair(T_ERROR_ENV::WRITE, 9),
                             std::make_pair(T_ERROR_ENV::SYNC, 13),
                             std::make_pair(T_ERROR_ENV::RENAME, 4)}) {
    Install_Six_Folders(m_nas);
    T_ERROR_ENV env;
    env.Fail(beyond.first, beyond.second);
    EXPECT_TRUE(Write_Kvx_Conf(m_mSettings, m_vFolders).Ok());
    EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
  }
}

// The record's removal is the last step: when it fails the change stands,
// and the next request removes the record.
TEST_F(ConfCommit, RecordLeftBehindIsRemovedByTheNextRequest) {
  T_STATUS written;
  {
    T_ERROR_ENV env;
    // The first three unlinks clear the temporaries that no record covers.
    env.Fail(T_ERROR_ENV::UNLINK, 4);
    written = Write_Kvx_Conf(m_mSettings, m_vFolders);
  }
  EXPECT_TRUE(written.Ok());
  EXPECT_TRUE(m_nas.Exists(CONF_COMMIT_PATH));
  EXPECT_EQ("new", Read_Back());
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
}

// A change of one file replaces that file alone (with its history entry);
// a file whose new content is its current one is neither rewritten nor
// flushed, and a change that changes nothing keeps no entry.
TEST_F(ConfCommit, OnlyChangedFilesAreWritten) {
  const ino_t kvx = Inode_Of(m_nas, KVX_CONF_PATH), share = Inode_Of(m_nas, SHARE_CONF_PATH),
              utf8 = Inode_Of(m_nas, UTF8_PATH);
  T_SETTINGS settings;
  T_FOLDERS folders;
  T_DBINFO dbinfo;
  ASSERT_TRUE(Read_Kvx_Conf(settings, folders, dbinfo).Ok());
  {
    T_ERROR_ENV env;
    env.Fail(T_ERROR_ENV::SYNC, 1);
    EXPECT_TRUE(Write_Kvx_Conf(settings, folders).Ok()) << "nothing changed, nothing flushed";
  }
  EXPECT_EQ(m_strOld, Conf_Files(m_nas));
  EXPECT_EQ(kvx, Inode_Of(m_nas, KVX_CONF_PATH));

  EXPECT_FALSE(m_nas.Exists(HISTORY_DIR "/1"));

  settings["server_name"] = "Renamed";
  {
    T_ERROR_ENV env;
    env.Fail(T_ERROR_ENV::RENAME, 2);
    EXPECT_TRUE(Write_Kvx_Conf(settings, folders).Ok()) << "one rename of a target";
  }
  EXPECT_TRUE(m_nas.Exists(HISTORY_DIR "/1"));
  EXPECT_NE(kvx, Inode_Of(m_nas, KVX_CONF_PATH));
  EXPECT_EQ(share, Inode_Of(m_nas, SHARE_CONF_PATH));
  EXPECT_EQ(utf8, Inode_Of(m_nas, UTF8_PATH));
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));

  // The next one copies only what the history lacks (KVX.conf: SHARE.conf
  // and UTF8 are kept once): its temporary, the copy, the entry, the
  // record. Its entry failing leaves the old file and no temporary.
  settings["server_name"] = "Again";
  const std::string before = Conf_Files(m_nas);
  {
    T_ERROR_ENV env;
    env.Fail(T_ERROR_ENV::WRITE, 3);
    EXPECT_EQ(CONF_FILES_LINE, Answer_Text(Write_Kvx_Conf(settings, folders)));
  }
  EXPECT_EQ(before, Conf_Files(m_nas));
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
  EXPECT_FALSE(m_nas.Exists(HISTORY_DIR "/2"));
}

// Where a decided change cannot be completed (the volume went read-only
// half way), readers answer from what the change decided, never from the
// files as they stand (new names, old paths), while `set` and `restart`
// refuse to build on them; once the volume is writable, the next request
// completes the change.
TEST_F(ConfCommit, ReadOnlyVolumeReadsTheDecidedChange) {
  T_STATUS written;
  {
    T_ERROR_ENV env;
    env.Fail(T_ERROR_ENV::RENAME, 2);
    written = Write_Kvx_Conf(m_mSettings, m_vFolders);
  }
  EXPECT_EQ(CONF_FILES_LINE, Answer_Text(written));
  ASSERT_TRUE(m_nas.Exists(CONF_COMMIT_PATH));
  const std::string half_made = Conf_Files(m_nas);
  m_nas.Write(CONTROL_SCRIPT_PATH, "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n", 0755);
  {
    T_ERROR_ENV env;
    env.m_bReadOnlyFiles = true;
    T_SETTINGS settings;
    T_FOLDERS walked;
    EXPECT_TRUE(Walk_Kvx_Conf(settings, [&walked](const T_STORED_FOLDER& folder) {
                  walked.emplace_back(folder.m_svName, Unescape_Path(folder.m_svStored));
                }).Ok());
    EXPECT_EQ("Renamed", settings["server_name"]);
    EXPECT_EQ(m_vFolders, walked);
    T_FOLDERS folders;
    T_DBINFO dbinfo;
    settings.clear();
    EXPECT_EQ(CONF_FILES_LINE, Answer_Text(Read_Kvx_Conf(settings, folders, dbinfo)));
    EXPECT_EQ(CONF_FILES_LINE, Answer_Of(Restart));
    EXPECT_FALSE(m_nas.Exists(APP_BASE_DIR "/CONTROL/ran"));
  }
  EXPECT_EQ(half_made, Conf_Files(m_nas));
  EXPECT_EQ(SUCCESS_LINE, Answer_Of(Restart));
  EXPECT_TRUE(m_nas.Exists(APP_BASE_DIR "/CONTROL/ran"));
  EXPECT_EQ("new", Read_Back());
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
  // With nothing pending, restart takes no lock and answers as it did.
  T_FOREIGN_LOCK held(KVX_CONF_PATH);
  EXPECT_EQ(SUCCESS_LINE, Answer_Of(Restart));
}

// Temporaries without a whole record are from a change never decided:
// the next reader deletes them, and a torn or stale record with them.
TEST_F(ConfCommit, UndecidedLeftoversAreDeleted) {
  const struct {
    const char* m_pszCase;
    const char* m_pszRecord;  // null: none
  } cases[] = {
      {"temporaries alone", nullptr},
      {"a torn record", "commit 1\nKVX.conf.tmp KVX.conf 3 "},
      {"a record whose checksum fails",
       "commit 1\nKVX.conf.tmp KVX.conf 3 0000000000000000\nend 0000000000000000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszCase);
    for (const char* path : {KVX_CONF_PATH, SHARE_CONF_PATH, UTF8_PATH})
      m_nas.Write(std::string(path) + ".tmp", "new?");
    if (c.m_pszRecord) m_nas.Write(CONF_COMMIT_PATH, c.m_pszRecord);
    T_SETTINGS settings;
    EXPECT_TRUE(Walk_Kvx_Conf(settings).Ok());
    EXPECT_EQ(m_strOld, Conf_Files(m_nas));
    EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
  }
}

// A FIFO or device where a configuration file belongs answers 5006 at
// once, instead of holding the request and its locks.
TEST_F(ConfCommit, FifoInPlaceOfAFileAnswersAtOnce) {
  for (const char* path :
       {KVX_CONF_PATH, SHARE_CONF_PATH, DBINFO_PATH, UTF8_PATH, CONF_COMMIT_PATH}) {
    SCOPED_TRACE(path);
    Install_Six_Folders(m_nas);
    unlink(m_nas.Path(path).c_str());
    ASSERT_EQ(0, mkfifo(m_nas.Path(path).c_str(), 0644));
    for (const char* query : {"act=set", "act=get"}) {
      // `get` never opens UTF8.
      if (std::string(path) == UTF8_PATH && std::string(query) == "act=get") continue;
      T_CGI_REQUEST request;
      request.m_strQuery = query;
      if (std::string(query) == "act=set") {
        request.m_strMethod = "POST";
        request.m_strBody = "name=Other";
      }
      request.m_vWrapper = {"timeout", "-s", "KILL", "20"};
      EXPECT_EQ(CONF_FILES_LINE, m_nas.Run_Cgi(request).m_strBody) << query;
    }
    unlink(m_nas.Path(path).c_str());
  }
}

// A change after which a file could not be read again (past the reader's
// size limit) is refused with 5302, and nothing is written.
TEST_F(ConfCommit, FileTooLargeToReadAgainIsNotWritten) {
  // The several 64 MiB copies this makes do not fit beside the sanitizer's
  // shadow in a 32-bit process (the armhf tests under qemu-user), and the
  // limit does not depend on the CPU: the 64-bit builds check it.
  if (sizeof(void*) < 8) GTEST_SKIP() << "needs a 64-bit address space";
  const std::string before = Conf_Files(m_nas);
  T_SETTINGS settings = m_mSettings;
  settings["ip_filter"] = std::string(MAX_READ_FILE_SIZE, 'x');
  EXPECT_EQ(BAD_PARAM_LINE, Answer_Text(Write_Kvx_Conf(settings, m_vFolders)));
  EXPECT_EQ(before, Conf_Files(m_nas));
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
  // Just under the limit is still written and read again.
  settings["ip_filter"].resize(MAX_READ_FILE_SIZE - 1000);
  EXPECT_TRUE(Write_Kvx_Conf(settings, m_vFolders).Ok());
  T_SETTINGS again;
  EXPECT_TRUE(Walk_Kvx_Conf(again).Ok());
  EXPECT_EQ(settings["ip_filter"].size(), again["ip_filter"].size());
}

// A decided change is given up only when that is proved. A check that
// cannot look at the record or at a file it names (no descriptor left, a
// disk error) answers 5006 and touches nothing, even where the file would
// have been missing; the next request then completes the change.
TEST_F(ConfCommit, DecidedChangeSurvivesAFailedCheck) {
  // The check's calls: the record opened, looked at and read (twice, the
  // second finding its end); KVX.conf's temporary opened (gone: renamed
  // already); KVX.conf opened, looked at, read; then SHARE.conf's and
  // UTF8's temporaries.
  const struct {
    T_ERROR_ENV::T_CALL m_eCall;
    int m_nNth;
    int m_nError;
    const char* m_pszWhat;
  } cases[] = {
      {T_ERROR_ENV::OPEN, 1, EIO, "the record cannot be opened"},
      {T_ERROR_ENV::STAT_OPEN_FILE, 1, EIO, "the record cannot be looked at"},
      {T_ERROR_ENV::READ, 1, EIO, "the record cannot be read"},
      {T_ERROR_ENV::READ, 2, EIO, "the record's end cannot be read"},
      {T_ERROR_ENV::OPEN, 2, EMFILE, "the renamed temporary cannot be opened (no descriptor)"},
      {T_ERROR_ENV::OPEN, 2, EACCES, "the renamed temporary cannot be opened (denied)"},
      {T_ERROR_ENV::OPEN, 3, ENFILE, "its target cannot be opened"},
      {T_ERROR_ENV::STAT_OPEN_FILE, 2, EIO, "its target cannot be looked at"},
      {T_ERROR_ENV::READ, 3, EIO, "its target cannot be read"},
      {T_ERROR_ENV::OPEN, 4, EMFILE, "SHARE.conf's temporary cannot be opened"},
      {T_ERROR_ENV::READ, 7, ENOMEM, "UTF8's temporary cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    Leave_Change_Half_Made();
    const std::map<std::string, std::string> pending = Kvx_Files(m_nas);
    {
      T_ERROR_ENV env;
      env.Fail(c.m_eCall, c.m_nNth, c.m_nError);
      T_SETTINGS settings;
      EXPECT_EQ(CONF_FILES_LINE, Answer_Text(Walk_Kvx_Conf(settings)));
    }
    EXPECT_EQ(pending, Kvx_Files(m_nas));
    EXPECT_EQ("new", Read_Back());
    EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
  }
}

// What proves a change never decided: a record that is not whole, or one
// that a temporary it names contradicts. Its temporaries and the record
// are then deleted and the old configuration stands.
TEST_F(ConfCommit, UndecidedChangeIsProvedAndCleared) {
  const std::string fake = "new?";
  const std::string kvx_line = Line_For(KVX_CONF_PATH, fake);
  const struct {
    const char* m_pszWhat;
    std::string m_strRecord;
    bool m_bTemporaries;  // the three temporaries hold `fake`
  } cases[] = {
      {"a record that names KVX.conf twice", Record_Of({kvx_line, kvx_line}), true},
      {"a record of more lines than files",
       Record_Of({kvx_line, Line_For(SHARE_CONF_PATH, fake), Line_For(UTF8_PATH, fake), kvx_line}),
       true},
      {"a record of no lines", Record_Of({}), true},
      {"a record naming another file", Record_Of({Line_For(DBINFO_PATH, fake)}), true},
      {"a temporary of another size",
       Record_Of({kvx_line, Line_For(SHARE_CONF_PATH, fake + "!")}), true},
      {"a temporary of the size, another checksum",
       Record_Of({kvx_line, Line_For(SHARE_CONF_PATH, "old?")}), true},
      {"temporaries gone, targets not as named", Record_Of({kvx_line, Line_For(UTF8_PATH, fake)}),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    Install_Six_Folders(m_nas);
    if (c.m_bTemporaries)
      for (const char* path : {KVX_CONF_PATH, SHARE_CONF_PATH, UTF8_PATH})
        m_nas.Write(std::string(path) + ".tmp", fake);
    m_nas.Write(CONF_COMMIT_PATH, c.m_strRecord);
    T_SETTINGS settings;
    EXPECT_TRUE(Walk_Kvx_Conf(settings).Ok());
    EXPECT_EQ(m_strOld, Conf_Files(m_nas));
    EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
  }
  // A link in place of a temporary is no temporary of the writer's.
  Install_Six_Folders(m_nas);
  m_nas.Write("/elsewhere", fake);
  ASSERT_EQ(0,
            symlink(m_nas.Path("/elsewhere").c_str(), m_nas.Path(KVX_CONF_PATH ".tmp").c_str()));
  m_nas.Write(CONF_COMMIT_PATH, Record_Of({kvx_line}));
  T_SETTINGS settings;
  EXPECT_TRUE(Walk_Kvx_Conf(settings).Ok());
  EXPECT_EQ(m_strOld, Conf_Files(m_nas));
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
  EXPECT_EQ(fake, m_nas.Read("/elsewhere"));
}

// A forged record cannot make every request pay for it: one of thousands
// of lines over a large temporary is refused without opening a file it
// names (a second open would fail the check here).
TEST_F(ConfCommit, ForgedLongRecordIsRefusedAtOnce) {
  const std::string large(8 << 20, 'x');
  m_nas.Write(KVX_CONF_PATH ".tmp", large);
  m_nas.Write(CONF_COMMIT_PATH,
              Record_Of(std::vector<std::string>(2000, Line_For(KVX_CONF_PATH, large))));
  {
    T_ERROR_ENV env;
    env.Fail(T_ERROR_ENV::OPEN, 2);
    T_SETTINGS settings;
    EXPECT_TRUE(Walk_Kvx_Conf(settings).Ok());
  }
  EXPECT_EQ(m_strOld, Conf_Files(m_nas));
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
}

// Before anything is decided, each rename the change needs must be one
// this process can do: a read-only volume, or a directory where a target
// should be, answers 5006 with nothing written.
TEST_F(ConfCommit, ChangeThatCannotBeFinishedIsNeverDecided) {
  {
    T_ERROR_ENV env;
    env.m_bReadOnlyFiles = true;
    EXPECT_EQ(CONF_FILES_LINE, Answer_Text(Write_Kvx_Conf(m_mSettings, m_vFolders)));
  }
  EXPECT_EQ(m_strOld, Conf_Files(m_nas));
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));

  ASSERT_EQ(0, unlink(m_nas.Path(UTF8_PATH).c_str()));
  m_nas.Make_Dir(UTF8_PATH);
  const std::map<std::string, std::string> before = Kvx_Files(m_nas);
  EXPECT_EQ(CONF_FILES_LINE, Answer_Text(Write_Kvx_Conf(m_mSettings, m_vFolders)));
  EXPECT_EQ(before, Kvx_Files(m_nas));
}

namespace {

const uid_t kWebUser = 4711;

// Runs `body` as the web server's user (kWebUser), as prepare-nas leaves
// the NAS, and hands back its exit status.
int Run_As_Web_User(const std::function<int()>& body) {
  return Run_In_Child([&body] {
           if (setgid(kWebUser) != 0 || setuid(kWebUser) != 0) _exit(99);
           _exit(body());
         }).m_nExitStatus;
}

// 0 for success, 6 for the 5006 line, 7 for the line of a record in the
// way, 1 for anything else: what a child can hand back as its status.
int Status_Code(const T_STATUS& status) {
  const std::string line = Answer_Text(status);
  if (status.Ok()) return 0;
  return line == CONF_FILES_LINE ? 6 : line == RECORD_IN_THE_WAY_LINE ? 7 : 1;
}

}  // namespace

// In the sticky kvx/ of the NAS, a file of root's (left by a root run or a
// restore) is one the web server's user cannot rename over: a change that
// needs to answers 5006 before anything is decided, and leaves nothing, so
// readers never meet new names beside old paths. A change of the files it
// may replace goes on.
TEST_F(ConfCommit, FileTheUserCannotReplaceIsCheckedBeforeDeciding) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
  const std::string kvx_dir = m_nas.Path(KVX_DIR);
  ASSERT_EQ(0, chmod(kvx_dir.c_str(), 01777));
  for (const char* path : {KVX_CONF_PATH, UTF8_PATH, DBINFO_PATH, HISTORY_DIR})
    ASSERT_EQ(0, chown(m_nas.Path(path).c_str(), kWebUser, kWebUser));
  T_CONF_LOCKS locks;
  ASSERT_TRUE(Lock_Kvx_Conf(locks).Ok());
  T_FILE_LOCK utf8;
  ASSERT_TRUE(utf8.Take(UTF8_PATH));  // every lock file made, as root's
  utf8.Release();
  locks.m_lockKvx.Release();
  locks.m_lockShare.Release();

  EXPECT_EQ(6, Run_As_Web_User(
                   [this] { return Status_Code(Write_Kvx_Conf(m_mSettings, m_vFolders)); }));
  EXPECT_EQ(m_strOld, Conf_Files(m_nas));
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));

  EXPECT_EQ(0, Run_As_Web_User([] {
              T_SETTINGS settings;
              T_FOLDERS folders;
              T_DBINFO dbinfo;
              if (!Read_Kvx_Conf(settings, folders, dbinfo).Ok()) return 1;
              settings["server_name"] = "Renamed alone";
              return Status_Code(Write_Kvx_Conf(settings, folders));
            }));
  EXPECT_NE(std::string::npos, m_nas.Read(KVX_CONF_PATH).find("server_name = Renamed alone\n"));
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
}

// A change run as root gives the record to the files' owner, so that the
// web server's user can complete it and remove the record in the sticky
// kvx/. A record of root's that it cannot remove stops every change (each
// has a record, which writes its history entry with it), with an answer
// that names it; readers go on.
TEST_F(ConfCommit, RecordLeftByRootNeverBlocksTheWebUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
  const std::string kvx_dir = m_nas.Path(KVX_DIR);
  ASSERT_EQ(0, chmod(kvx_dir.c_str(), 01775));
  ASSERT_EQ(0, chown(kvx_dir.c_str(), 0, kWebUser));
  for (const char* path : {KVX_CONF_PATH, SHARE_CONF_PATH, UTF8_PATH, DBINFO_PATH, HISTORY_DIR})
    ASSERT_EQ(0, chown(m_nas.Path(path).c_str(), kWebUser, kWebUser));
  {
    T_ERROR_ENV env;
    env.Fail(T_ERROR_ENV::RENAME, 1);
    EXPECT_EQ(CONF_FILES_LINE, Answer_Text(Write_Kvx_Conf(m_mSettings, m_vFolders)));
  }
  struct stat record;
  ASSERT_EQ(0, stat(m_nas.Path(CONF_COMMIT_PATH).c_str(), &record));
  EXPECT_EQ(kWebUser, record.st_uid);
  EXPECT_EQ(0, Run_As_Web_User([] {
              T_SETTINGS settings;
              return Status_Code(Walk_Kvx_Conf(settings));
            }));
  EXPECT_EQ("new", Read_Back());
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));

  // A torn record of root's, as an older version run as root left one.
  Install_Six_Folders(m_nas);
  for (const char* path : {KVX_CONF_PATH, SHARE_CONF_PATH, UTF8_PATH, DBINFO_PATH, HISTORY_DIR})
    ASSERT_EQ(0, chown(m_nas.Path(path).c_str(), kWebUser, kWebUser));
  m_nas.Write(CONF_COMMIT_PATH, "commit 1\ntorn");
  EXPECT_EQ(7, Run_As_Web_User(
                   [this] { return Status_Code(Write_Kvx_Conf(m_mSettings, m_vFolders)); }));
  EXPECT_EQ(m_strOld, Conf_Files(m_nas));
  EXPECT_EQ(7, Run_As_Web_User([] {
              T_SETTINGS settings;
              T_FOLDERS folders;
              T_DBINFO dbinfo;
              if (!Read_Kvx_Conf(settings, folders, dbinfo).Ok()) return 1;
              settings["server_name"] = "Renamed alone";
              return Status_Code(Write_Kvx_Conf(settings, folders));
            }));
  EXPECT_EQ(m_strOld, Conf_Files(m_nas));
  EXPECT_TRUE(m_nas.Exists(CONF_COMMIT_PATH));
}

// The NAS runs the program as a command at boot and before the media
// server starts, to complete a change left pending. A web request can
// never select it: the web server passes a query without "=" as the
// program's arguments, but with the CGI variables set.
TEST_F(ConfCommit, BootCommandCompletesAPendingChange) {
  const std::string command = "exec \"$0\" " FINISH_CHANGE_OPTION;
  auto finish = [&command](const std::vector<std::string>& before) {
    T_CGI_REQUEST request;
    request.m_bWithCookie = false;
    request.m_vWrapper = before;
    for (const char* word : {"env", "-u", "GATEWAY_INTERFACE", "-u", "REQUEST_METHOD", "sh", "-c"})
      request.m_vWrapper.push_back(word);
    request.m_vWrapper.push_back(command);
    return request;
  };

  Leave_Change_Half_Made();
  const std::map<std::string, std::string> pending = Kvx_Files(m_nas);
  T_CGI_REQUEST web;
  web.m_strQuery = FINISH_CHANGE_OPTION;
  web.m_vWrapper = {"sh", "-c", command};
  const T_CGI_RESULT asked = m_nas.Run_Cgi(web);
  EXPECT_EQ(BAD_REQUEST_LINE, asked.m_strBody);
  EXPECT_EQ(pending, Kvx_Files(m_nas)) << "a web request finished the change";

#ifdef TALLOWCAST_STATIC_CGI
  // A rename that keeps failing (a read-only volume) leaves it pending,
  // and says so by its status. (Natively only: under qemu-user strace
  // would fail the emulator's calls.)
  const T_CGI_RESULT refused = m_nas.Run_Cgi(
      finish({"strace", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
              "inject=rename,renameat,renameat2:error=EROFS"}));
  EXPECT_EQ(1, refused.m_nExitStatus);
  EXPECT_EQ(pending, Kvx_Files(m_nas));
#endif

  const T_CGI_RESULT finished = m_nas.Run_Cgi(finish({}));
  EXPECT_EQ(0, finished.m_nExitStatus);
  EXPECT_EQ("", finished.m_strHeader + finished.m_strBody);
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
  EXPECT_EQ("new", Read_Back());

  // With nothing pending it changes nothing and takes no lock.
  T_FOREIGN_LOCK held(KVX_CONF_PATH);
  EXPECT_EQ(0, m_nas.Run_Cgi(finish({})).m_nExitStatus);
}
