// The basic settings view ("get") and the shared-folder listing
// ("getsharefolder").
#ifndef SETTINGS_GET_SETTING_H_
#define SETTINGS_GET_SETTING_H_

#include <string>

#include "conf/kvx_conf.h"
#include "platform/cgi_agent.h"

// Handler of "get" (listing false) and "getsharefolder" (listing true).
void Get_Setting(O_APP_CGI_AGENT& agent, bool listing);

// Prints the "get" object (listing false: folders, page and limit unused)
// or the "getsharefolder" page (listing true: settings and DBINFO unused).
void Print_Conf(const T_SETTINGS& settings, const T_FOLDERS& folders, const std::string& time,
                const std::string& music, const std::string& photo, const std::string& video,
                int page, int limit, bool listing);

// The DBINFO time line as the settings page shows it: atoi's reading
// (blanks, a sign, the digits up to the first other character), a value
// beyond 32 bits held at the nearest bound rather than left undefined.
int Time_Value(const std::string& text);

// The integer `key` of section "Basic" of /etc/nas.conf ("DateFormat",
// "TimeFormat"); 0 when it cannot be read.
int Basic_Format(const char* key);

// A stored path as the settings page shows it: from the first "/" at index 1
// or later; the whole path when there is none.
std::string Shown_Path(const std::string& path);

#endif  // SETTINGS_GET_SETTING_H_
