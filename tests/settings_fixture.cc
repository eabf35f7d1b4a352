/*
 * Lays out the configuration files the operation tests start from, and renders four of them as one
 * text so a test can check that a request left them unchanged.
 */
#include "tests/settings_fixture.h"

void Install_Conf(const T_FAKE_NAS& nas, const std::string& kvx_conf, const std::string& share_conf) {
  nas.Write(KVX_CONF_PATH, kvx_conf);
  nas.Write(SHARE_CONF_PATH, share_conf);
  nas.Write(DBINFO_PATH, "1700000000\n4\n5\n6\n");
  nas.Write(UTF8_PATH, "folders = (as before)");
  // As prepare-nas leaves it.
  nas.Make_Dir(HISTORY_DIR);
}

std::string Conf_Snapshot(const T_FAKE_NAS& nas) {
  std::string snapshot;
  // Each file adds its path, a colon line, then its contents or "-" when absent, so a deleted file
  // and an empty one give different snapshots.
  for (const char* file : {KVX_CONF_PATH, SHARE_CONF_PATH, DBINFO_PATH, UTF8_PATH})
    snapshot += std::string(file) + ":\n" + (nas.Exists(file) ? nas.Read(file) : "-") + "\n";
  return snapshot;
}

