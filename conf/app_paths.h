// The app's identity and the NAS paths of every file of the app and its
// media server that the program reads, writes or runs. These are NAS paths;
// platform/ resolves them under the system root. The NAS's own places are
// in platform/nas_paths.h.
#ifndef CONF_APP_PATHS_H_
#define CONF_APP_PATHS_H_

#define APP_ID "tallowcast"
#define APP_BASE_DIR "/usr/local/Parcelyard/tallowcast"
#define KVX_DIR APP_BASE_DIR "/kvx"

#define KVX_CONF_PATH KVX_DIR "/KVX.conf"
#define SHARE_CONF_PATH KVX_DIR "/SHARE.conf"
#define DBINFO_PATH KVX_DIR "/DBINFO"
#define UTF8_PATH KVX_DIR "/UTF8"
#define SAMPLE_DB_PATH KVX_DIR "/sample.db"
#define CONTROL_SCRIPT_PATH APP_BASE_DIR "/CONTROL/start-stop.sh"
#define SCANNER_TAG_JAR_PATH KVX_DIR "/plugins/tag.jar"
#define SCANNER_KVX_JAR_PATH KVX_DIR "/kvx.jar"
#define DEVICE_LIST_PATH "/tmp/IPFILETER"  // the renderer devices met

#endif  // CONF_APP_PATHS_H_
