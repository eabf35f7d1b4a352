// Whether a name or a path is already taken by a shared folder
// ("checkname", "checkpath").
#ifndef SETTINGS_CHECK_FOLDER_H_
#define SETTINGS_CHECK_FOLDER_H_

#include "platform/nas/cgi_agent.h"
#include "response/status.h"

// Both answer 5302 before any file is read when `value` is empty or not
// plain text (ill-formed UTF-8 or a control character).

// Handler of "checkname": `value` against the folder names, exactly.
T_STATUS Check_Name(O_APP_CGI_AGENT& agent);

// Handler of "checkpath": `value` against the folders' paths as the
// listing shows them, exactly.
T_STATUS Check_Path(O_APP_CGI_AGENT& agent);

#endif  // SETTINGS_CHECK_FOLDER_H_
