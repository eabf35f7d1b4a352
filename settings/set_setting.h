// The settings update ("set"): server name, language, renderer setting,
// network interface, blacklist, and one deletion, addition and change of a
// shared folder, written back as one step.
#ifndef SETTINGS_SET_SETTING_H_
#define SETTINGS_SET_SETTING_H_

#include "platform/nas/cgi_agent.h"
#include "response/status.h"

// Handler of "set". Checks every parameter before any file is read (every
// text parameter but `blacklist` must be plain text: well-formed UTF-8
// without control characters), holds the KVX.conf and SHARE.conf locks
// from its read through its write, and comes to success or one error with
// nothing written. A folder path that does not convert, or
// whose stored form would not read back as itself, answers 5302. With an
// If-Match header, the configuration's revision read under the locks must
// match it before anything else of the change is done; else 5412 (HTTP
// 412) and nothing written. The answer carries the revision it leaves as
// its ETag: the one written on success, the one read on a refusal.
T_STATUS Set_Setting(O_APP_CGI_AGENT& agent);

#endif  // SETTINGS_SET_SETTING_H_
