// The reader of KVX.conf, SHARE.conf and DBINFO, and the writer. Input:
// the three files, separated by FUZZ_PART_SEPARATOR lines. Whatever the
// files hold, the read must not fault or fail, and gives only
// folders with a name and a path. What it writes back it reads back: the
// same settings (but a key that now starts a comment line), the same
// folder names, and every path that can be stored.
#include <cstdint>
#include <string>

#include "conf/app_paths.h"
#include "conf/kvx_conf.h"
#include "conf/kvx_keys.h"
#include "fuzz/fuzz_support.h"
#include "text/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Use_Fuzz_Nas();
  const std::vector<std::string> files = Input_Parts(data, size, 3);
  Write_Nas_File(KVX_CONF_PATH, files[0]);
  Write_Nas_File(SHARE_CONF_PATH, files[1]);
  Write_Nas_File(DBINFO_PATH, files[2]);

  T_SETTINGS settings;
  T_FOLDERS folders;
  T_DBINFO dbinfo;
  if (!Read_Kvx_Conf(settings, folders, dbinfo).Ok()) Property_Broken("reading readable files failed");
  if (settings.count(KVX_KEY_FOLDERS) != 1) Property_Broken("the settings lack folders");
  for (const FolderEntry& folder : folders)
    if (folder.first.empty() || folder.second.empty() ||
        folder.first.find('\n') != std::string::npos)
      Property_Broken("a folder without a name or a path, or a name of two lines");

  T_SETTINGS again;
  T_FOLDERS folders_again;
  T_DBINFO dbinfo_again;
  if (!Write_Kvx_Conf(settings, folders).Ok() ||
      !Read_Kvx_Conf(again, folders_again, dbinfo_again).Ok())
    Property_Broken("writing and reading back failed");

  T_SETTINGS expected;
  for (const auto& entry : settings)
    if (entry.first != KVX_KEY_FOLDERS && entry.first[0] != '#') expected.insert(entry);
  again.erase(KVX_KEY_FOLDERS);
  if (again != expected) Property_Broken("the settings written do not read back");
  if (folders_again.size() != folders.size()) Property_Broken("the folders written do not read back");
  auto it = folders_again.begin();
  for (const FolderEntry& folder : folders) {
    if (it->first != folder.first || (Is_Storable_Path(folder.second) && it->second != folder.second))
      Property_Broken("a folder written does not read back");
    ++it;
  }
  return 0;
}
