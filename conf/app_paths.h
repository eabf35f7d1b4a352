// The app's identifier and its own files, as NAS paths (platform/ resolves
// them under the system root): APP_BASE_DIR, KVX_DIR, KVX_CONF_PATH,
// SHARE_CONF_PATH, DBINFO_PATH, UTF8_PATH, CONF_COMMIT_PATH, the history
// of the configuration HISTORY_DIR, SAMPLE_DB_PATH, CONTROL_SCRIPT_PATH,
// the scanner's plugin jar, the media server's jar
// KVX_JAR_PATH and the device list DEVICE_LIST_PATH; the scanner's class
// SCANNER_CLASS and the folder of its native libraries SCANNER_LIBRARY_DIR
// (passed to it as it stands); where the web server serves the program and
// the page, CGI_URL_PATH and PAGE_URL_PATH. deploy/nas.env states them for
// the program and the scripts alike; the NAS's own places are in
// platform/nas_paths.h.
#ifndef CONF_APP_PATHS_H_
#define CONF_APP_PATHS_H_

#include "platform/nas_path_values.h"

#define APP_ID "tallowcast"

#endif  // CONF_APP_PATHS_H_
