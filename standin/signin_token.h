// One-time sign-in links, standing in for the NAS's own sign-in: a token
// file in /var/run/nas/signin names a session and the page to open. A link
// works once, even when two requests race for it.
#ifndef STANDIN_SIGNIN_TOKEN_H_
#define STANDIN_SIGNIN_TOKEN_H_

#include <string>

#include "conf/app_paths.h"

// A link is the sign-in program's address SIGNIN_URL_PATH, "?token=" and
// the token. Where it leads when it names no page: the settings page.
inline const char* const SIGNIN_DEFAULT_NEXT = PAGE_URL_PATH;
// How long a link stays valid.
const long SIGNIN_TOKEN_SECONDS = 300;

// True for exactly 48 characters of A-Z a-z 0-9; anything else never
// reaches the file system.
bool Is_Signin_Token(const std::string& token);

// True for a path on this site: it starts with exactly one "/" and holds no
// backslash, blank or control character.
bool Is_Signin_Next(const std::string& path);

// Writes a new token file (mode 0600, directory 0700) leading to `next`
// with session `sid`, valid for SIGNIN_TOKEN_SECONDS. Returns 0 and the
// token, or -1 on failure.
// REQUIRES: Is_Session_Id(sid) and Is_Signin_Next(next).
int Create_Signin_Token(const std::string& sid, const std::string& next, std::string& token);

// Claims `token`: renames its file to a name of this request's own, reads
// and deletes it. True, with the session id and the page, when the token
// was there, its file is sound, it has not expired and both values are
// well formed; false otherwise. Either way the token is gone.
bool Claim_Signin_Token(const std::string& token, std::string& sid, std::string& next);

#endif  // STANDIN_SIGNIN_TOKEN_H_
