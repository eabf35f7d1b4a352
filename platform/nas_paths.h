// The NAS's own places, as NAS paths (platform/ resolves them under the
// system root): its configuration file, its Java runtime, where its
// sessions, sign-in tokens and file locks live, and the kernel's interface tree. The app's
// own files are named in conf/app_paths.h.
#ifndef PLATFORM_NAS_PATHS_H_
#define PLATFORM_NAS_PATHS_H_

#define NAS_CONF_PATH "/etc/nas.conf"
#define NAS_JAVA_PATH "/usr/local/bin/java"
#define NAS_SESSION_DIR "/var/run/nas/sessions"
#define NAS_SIGNIN_DIR "/var/run/nas/signin"
#define NAS_LOCK_DIR "/var/lock/nas"
#define NAS_NET_CLASS_DIR "/sys/class/net"

// The NAS's wireless interface: its system name and the one name it is
// shown by.
#define NAS_WIFI_SYSTEM_NAME "wlan0"
#define NAS_WIFI_DISPLAY_NAME "Wifi1"

#endif  // PLATFORM_NAS_PATHS_H_
