#include "tests/settings_fixture.h"

const char SUCCESS_LINE[] = "{ \"success\": true }\n";
const char BAD_REQUEST_LINE[] = "{ \"success\": false, \"error_code\": 5301 }\n";
const char BAD_PARAM_LINE[] = "{ \"success\": false, \"error_code\": 5302 }\n";
const char CONF_FILES_LINE[] =
    "{ \"success\": false, \"error_code\": 5006, \"error_msg\": \"Can't open configure files\" }\n";

const char KVX_CONF_FILE[] = "/usr/local/Parcelyard/tallowcast/kvx/KVX.conf";
const char SHARE_CONF_FILE[] = "/usr/local/Parcelyard/tallowcast/kvx/SHARE.conf";
const char DBINFO_FILE[] = "/usr/local/Parcelyard/tallowcast/kvx/DBINFO";
const char UTF8_FILE[] = "/usr/local/Parcelyard/tallowcast/kvx/UTF8";

void Install_Conf(const FakeNas& nas, const std::string& kvx_conf, const std::string& share_conf) {
  nas.Write(KVX_CONF_FILE, kvx_conf);
  nas.Write(SHARE_CONF_FILE, share_conf);
  nas.Write(DBINFO_FILE, "1700000000\n4\n5\n6\n");
  nas.Write(UTF8_FILE, "folders = (as before)");
}

std::string Conf_Snapshot(const FakeNas& nas) {
  std::string snapshot;
  for (const char* file : {KVX_CONF_FILE, SHARE_CONF_FILE, DBINFO_FILE, UTF8_FILE})
    snapshot += std::string(file) + ":\n" + (nas.Exists(file) ? nas.Read(file) : "-") + "\n";
  return snapshot;
}

