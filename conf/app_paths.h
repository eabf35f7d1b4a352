// The app's identity and the NAS paths of every file it reads or writes.
// These are NAS paths; platform/ resolves them under the system root.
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
#define SCANNER_JAVA_PATH "/usr/local/bin/java"
#define SCANNER_TAG_JAR_PATH KVX_DIR "/plugins/tag.jar"
#define SCANNER_KVX_JAR_PATH KVX_DIR "/kvx.jar"
#define IPFILTER_PATH "/tmp/IPFILETER"
#define NAS_CONF_PATH "/etc/nas.conf"

#endif  // CONF_APP_PATHS_H_
