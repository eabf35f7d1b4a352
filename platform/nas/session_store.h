// The NAS's web session store, as its sign-in leaves it: one file per
// session in /var/run/nas/sessions, named by the session id, holding
// "key=value" lines (user, expires, and admin=1 or apps=APP1,APP2). A
// stand-in: the NAS's sign-in writes the sessions (standin/ does for the
// demo and the tests); the program only checks them.
#ifndef PLATFORM_NAS_SESSION_STORE_H_
#define PLATFORM_NAS_SESSION_STORE_H_

#include <string>

// The cookie that carries the session id.
extern const char SESSION_COOKIE[];

// True for 32 to 128 characters of A-Z a-z 0-9; anything else never
// reaches the file system.
bool Is_Session_Id(const std::string& id);

// True when `id` names a regular, unlinked-to, owner-only-writable session
// file that has not expired and is admin or lists `app`.
bool Check_Session(const std::string& id, const char* app);

// The file of the session `id`, under the system root.
// REQUIRES: Is_Session_Id(id).
std::string Session_File(const std::string& id);

#endif  // PLATFORM_NAS_SESSION_STORE_H_
