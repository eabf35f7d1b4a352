// The keys of KVX.conf that the program reads or writes, and the one way
// handlers read a setting. Every other key is read and written back as it
// stands.
#ifndef CONF_KVX_KEYS_H_
#define CONF_KVX_KEYS_H_

#include <string>

#include "conf/kvx_conf.h"

#define KVX_KEY_SERVER_NAME "server_name"
#define KVX_KEY_LANGUAGE "language"
#define KVX_KEY_RENDERER_FORCE_DEFAULT "renderer_force_default"
#define KVX_KEY_NETWORK_INTERFACE "network_interface"  // system name, "eth0"
#define KVX_KEY_AUTO_SELECT_INTERFACE "auto_select_interface"
#define KVX_KEY_IP_FILTER "ip_filter"  // blocked renderer addresses
#define KVX_KEY_FOLDERS "folders"      // the shared folders' stored paths
#define KVX_KEY_HTTP_PORT "http_port"  // the media server's TCP port

// The port the media server listens on when KVX.conf names none.
const int KVX_DEFAULT_HTTP_PORT = 8200;

// The values of auto_select_interface.
#define KVX_TRUE "true"
#define KVX_FALSE "false"

// The value of `key`, or the empty text when the file has none. Unlike
// indexing the map, it never adds the key, so a handler that only reads
// cannot change what a later write would put back.
const std::string& Setting_Value(const T_SETTINGS& settings, const char* key);

#endif  // CONF_KVX_KEYS_H_
