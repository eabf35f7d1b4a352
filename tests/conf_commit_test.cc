// The configuration written as one change: a failing write, flush or
// rename at each step, unchanged files left alone, a read-only volume, and
// files that are not regular ones.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

#include "conf/app_paths.h"
#include "conf/kvx_conf.h"
#include "conf/kvx_keys.h"
#include "platform/nas_files.h"
#include "service/service_control.h"
#include "tests/conf_crash_fixture.h"
#include "tests/error_env.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

namespace {

// The three files the writer replaces.
std::string Conf_Files(const T_FAKE_NAS& nas) {
  return nas.Read(KVX_CONF_PATH) + "|" + nas.Read(SHARE_CONF_PATH) + "|" + nas.Read(UTF8_PATH);
}

std::set<std::string> Kvx_Names(const T_FAKE_NAS& nas) {
  std::set<std::string> names;
  for (const auto& file : Kvx_Files(nas)) names.insert(file.first);
  return names;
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
  // The order of calls: the three temporaries and the record written,
  // each flushed, the directory flushed (decided), the three renames, the
  // directory flushed again, the record removed.
  const struct {
    T_ERROR_ENV::T_CALL m_eCall;
    int m_nNth;
    const char* m_pszStep;
    const char* m_pszFound;
  } cases[] = {
      {T_ERROR_ENV::WRITE, 1, "KVX.conf's temporary written", "old"},
      {T_ERROR_ENV::WRITE, 2, "SHARE.conf's temporary written", "old"},
      {T_ERROR_ENV::WRITE, 3, "UTF8's temporary written", "old"},
      {T_ERROR_ENV::WRITE, 4, "the record written", "old"},
      {T_ERROR_ENV::SYNC, 1, "KVX.conf's temporary flushed", "old"},
      {T_ERROR_ENV::SYNC, 2, "SHARE.conf's temporary flushed", "old"},
      {T_ERROR_ENV::SYNC, 3, "UTF8's temporary flushed", "old"},
      {T_ERROR_ENV::SYNC, 4, "the record flushed", "old"},
      {T_ERROR_ENV::SYNC, 5, "the directory flushed with the record", "old"},
      {T_ERROR_ENV::RENAME, 1, "KVX.conf renamed", "new"},
      {T_ERROR_ENV::RENAME, 2, "SHARE.conf renamed", "new"},
      {T_ERROR_ENV::RENAME, 3, "UTF8 renamed", "new"},
      {T_ERROR_ENV::SYNC, 6, "the directory flushed after the renames", "new"},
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
  }
  // One call more of each kind than the table lists fails nothing.
  for (const auto& beyond : {std::make_pair(T_ERROR_ENV::WRITE, 5),
                             std::make_pair(T_ERROR_ENV::SYNC, 7),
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

// A change of one file is one rename, with no record; a file whose new
// content is its current one is neither rewritten nor flushed.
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

  settings["server_name"] = "Renamed";
  {
    T_ERROR_ENV env;
    env.Fail(T_ERROR_ENV::RENAME, 2);
    env.Fail(T_ERROR_ENV::WRITE, 2);
    EXPECT_TRUE(Write_Kvx_Conf(settings, folders).Ok()) << "one write and one rename";
  }
  EXPECT_NE(kvx, Inode_Of(m_nas, KVX_CONF_PATH));
  EXPECT_EQ(share, Inode_Of(m_nas, SHARE_CONF_PATH));
  EXPECT_EQ(utf8, Inode_Of(m_nas, UTF8_PATH));
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));

  // Its rename failing leaves the old file and no temporary.
  settings["server_name"] = "Again";
  const std::string before = Conf_Files(m_nas);
  {
    T_ERROR_ENV env;
    env.Fail(T_ERROR_ENV::RENAME, 1);
    EXPECT_EQ(CONF_FILES_LINE, Answer_Text(Write_Kvx_Conf(settings, folders)));
  }
  EXPECT_EQ(before, Conf_Files(m_nas));
  EXPECT_EQ(m_setAtRest, Kvx_Names(m_nas));
}

// Where a decided change cannot be completed (the volume went read-only
// half way), readers show the files as they stand, while `set` and
// `restart` refuse to build on them; once the volume is writable, the next
// request completes the change.
TEST_F(ConfCommit, ReadOnlyVolumeReadsAsTheFilesStand) {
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
    EXPECT_TRUE(Walk_Kvx_Conf(settings).Ok());
    EXPECT_EQ("Renamed", settings["server_name"]);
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
