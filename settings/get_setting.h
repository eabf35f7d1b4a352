// The basic settings view ("get") and the shared-folder listing
// ("getsharefolder").
#ifndef SETTINGS_GET_SETTING_H_
#define SETTINGS_GET_SETTING_H_

#include <string>

#include "conf/kvx_conf.h"
#include "platform/cgi_agent.h"

// The page of the folder listing when the request names none. "get" and
// "set" check them too, and "scan" answers with the "get" object for them.
const int DEFAULT_PAGE = 1;
const int DEFAULT_LIMIT = 5;

// Handler of "get" (listing false) and "getsharefolder" (listing true).
void Get_Setting(O_APP_CGI_AGENT& agent, bool listing);

// Prints the "get" object (listing false: folders, page and limit unused)
// or the "getsharefolder" page (listing true: settings and DBINFO unused).
void Print_Conf(const T_SETTINGS& settings, const T_FOLDERS& folders, const std::string& time,
                const std::string& music, const std::string& photo, const std::string& video,
                int page, int limit, bool listing);

#endif  // SETTINGS_GET_SETTING_H_
