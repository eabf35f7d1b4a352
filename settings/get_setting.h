// The basic settings view ("get") and the shared-folder listing
// ("getsharefolder").
#ifndef SETTINGS_GET_SETTING_H_
#define SETTINGS_GET_SETTING_H_

#include "platform/nas/cgi_agent.h"
#include "response/status.h"

// The page of the folder listing when the request names none. "get" and
// "set" check them too.
const int DEFAULT_PAGE = 1;
const int DEFAULT_LIMIT = 5;

// Handler of "get" (listing false: the "get" object of Print_Conf) and
// "getsharefolder" (listing true: the folders of the requested page and
// the list's size). `page` or `limit` below 1: 5302, before any file is
// read.
T_STATUS Get_Setting(O_APP_CGI_AGENT& agent, bool listing);

#endif  // SETTINGS_GET_SETTING_H_
