// A long run of changes through the writer, with the names that the first
// version took for each other forced: an entry of that version naming a
// copy whose checksum is all decimal digits, and every tenth configuration
// one whose copy's checksum is too. After every change the history has
// numbered it one above the last, lists at most what it keeps, and holds
// nothing but its kept entries and the copies they name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "conf/app_paths.h"
#include "conf/history.h"
#include "conf/history_checksum.h"
#include "conf/kvx_conf.h"
#include "conf/kvx_keys.h"
#include "tests/conf_crash_fixture.h"
#include "tests/fake_nas.h"

namespace {

// A count of changes, not a time: a few thousand of them run in seconds.
const int kChanges = 2000;

bool All_Decimal(const std::string& sum) {
  return sum[0] != '0' && sum.find_first_not_of("0123456789") == std::string::npos;
}

// KVX.conf `kvx` with a comment line added that makes the checksum of its
// copy all decimal digits (about one text in 2,000).
std::string Whose_Copy_Reads_As_A_Number(const std::string& kvx) {
  for (int n = 0;; ++n) {
    const std::string text = "# " + std::to_string(n) + "\n" + kvx;
    if (All_Decimal(History_Checksum_1(text))) return text;
  }
}

// The entry of the first version that a change of the server name from
// `kvx` left, with the copies it names, by name.
std::vector<std::pair<std::string, std::string>> First_Version_Entry(const std::string& kvx,
                                                                     const std::string& share,
                                                                     const std::string& utf8) {
  std::vector<std::pair<std::string, std::string>> files;
  std::string entry = "history 1\ntime 1700000000\nwhat name\n";
  const char* const names[] = {"KVX.conf", "SHARE.conf", "UTF8"};
  const std::string* const contents[] = {&kvx, &share, &utf8};
  for (size_t i = 0; i < 3; ++i) {
    const std::string sum = History_Checksum_1(*contents[i]);
    entry += std::string("file ") + names[i] + " " + sum + " " +
             std::to_string(contents[i]->size()) + "\n";
    files.emplace_back(sum, *contents[i]);
  }
  files.emplace_back("1", entry + "end " + History_Checksum_1(entry) + "\n");
  return files;
}

// What is wrong with the history after the change numbered `newest`, or
// an empty text.
std::string Wrong_With_History(const T_FAKE_NAS& nas, int64_t newest) {
  std::vector<T_HISTORY_ENTRY> entries;
  if (!List_History(entries) || entries.empty()) return "no history listed";
  if (entries.front().m_nId != newest)
    return "newest entry " + std::to_string(entries.front().m_nId);
  if (entries.size() > HISTORY_MAX_ENTRIES) return std::to_string(entries.size()) + " listed";
  std::set<std::string> kept;
  for (const T_HISTORY_ENTRY& entry : entries) {
    kept.insert(std::to_string(entry.m_nId));
    for (size_t i = 0; i < CONF_FILE_COUNT; ++i)
      if (entry.m_abPresent[i]) kept.insert(entry.m_astrCopy[i]);
  }
  uint64_t bytes = 0;
  std::set<std::string> there;
  for (const auto& file : std::filesystem::directory_iterator(nas.Path(HISTORY_DIR))) {
    there.insert(file.path().filename());
    bytes += file.file_size();
  }
  if (there != kept)
    return std::to_string(there.size()) + " files for " + std::to_string(kept.size()) + " kept";
  if (bytes > HISTORY_MAX_BYTES) return std::to_string(bytes) + " bytes";
  return "";
}

}  // namespace

TEST(HistoryLongRun, KeepsNumberingAndItsBoundsOverThousandsOfChanges) {
  T_FAKE_NAS nas(Memory_Backed_Dir());
  Install_Six_Folders(nas);
  const std::string kvx = Whose_Copy_Reads_As_A_Number(nas.Read(KVX_CONF_PATH));
  for (const auto& file :
       First_Version_Entry(kvx, nas.Read(SHARE_CONF_PATH), nas.Read(UTF8_PATH)))
    nas.Write(HISTORY_DIR "/" + file.first, file.second);
  ASSERT_TRUE(All_Decimal(History_Checksum_1(kvx)));

  int failing = 0, forced = 0;
  for (int n = 1; n <= kChanges && failing < 5; ++n) {
    // Every tenth configuration one whose copy reads as a number, written
    // as an edit by hand would write it.
    if (n % 10 == 0) {
      nas.Write(KVX_CONF_PATH, Whose_Copy_Reads_As_A_Number(nas.Read(KVX_CONF_PATH)));
      ++forced;
    }
    T_SETTINGS settings;
    T_FOLDERS folders;
    T_DBINFO dbinfo;
    ASSERT_TRUE(Read_Kvx_Conf(settings, folders, dbinfo).Ok());
    settings[KVX_KEY_SERVER_NAME] = "Change " + std::to_string(n);
    // Every third change of the folders too, so all three files change.
    if (n % 3 == 0) {
      if (folders.size() > 6)
        folders.pop_back();
      else
        folders.emplace_back("Extra", "/volume1/Music/Extra");
    }
    const T_STATUS written = Write_Kvx_Conf(settings, folders);
    const std::string wrong =
        written.Ok() ? Wrong_With_History(nas, n + 1) : "the change failed";
    if (!wrong.empty()) {
      ++failing;
      ADD_FAILURE() << "change " << n << ": " << wrong;
    }
  }
  std::vector<T_HISTORY_ENTRY> entries;
  ASSERT_TRUE(List_History(entries));
  T_CONF_FILES files;
  EXPECT_EQ(HISTORY_READ, Read_History_Files(entries.back(), files));
  printf("long run: %d changes made (%d from a configuration whose copy's checksum is all "
         "decimal digits, after an entry of the first version naming one), %zu entries kept "
         "(%lld to %lld), %d failing\n",
         kChanges, forced, entries.size(), static_cast<long long>(entries.back().m_nId),
         static_cast<long long>(entries.front().m_nId), failing);
  EXPECT_EQ(0, failing);
  EXPECT_EQ(HISTORY_MAX_ENTRIES, entries.size());
}
