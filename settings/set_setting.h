// The settings update ("set"): server name, language, renderer setting,
// network interface, blacklist, and one deletion, addition and change of a
// shared folder, written back as one step.
#ifndef SETTINGS_SET_SETTING_H_
#define SETTINGS_SET_SETTING_H_

#include "platform/cgi_agent.h"

// Handler of "set". Checks every parameter before any file is read, holds
// the KVX.conf and SHARE.conf locks from its read through its write, and
// answers `{ "success": true }` or one error line with nothing written.
void Set_Setting(O_APP_CGI_AGENT& agent);

#endif  // SETTINGS_SET_SETTING_H_
