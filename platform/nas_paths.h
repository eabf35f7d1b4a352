// The NAS's own places, as NAS paths (platform/ resolves them under the
// system root): its configuration file, its Java runtime, where its
// sessions, sign-in tokens and file locks live, and the kernel's interface
// tree; and the URL path of its sign-in program, SIGNIN_URL_PATH. deploy/nas.env states them, with the app's own files (named in
// conf/app_paths.h), for the program and the scripts alike; the build makes
// platform/nas_path_values.h of it.
#ifndef PLATFORM_NAS_PATHS_H_
#define PLATFORM_NAS_PATHS_H_

#include "platform/nas_path_values.h"

// The NAS's wireless interface: its system name and the one name it is
// shown by.
#define NAS_WIFI_SYSTEM_NAME "wlan0"
#define NAS_WIFI_DISPLAY_NAME "Wifi1"

#endif  // PLATFORM_NAS_PATHS_H_
