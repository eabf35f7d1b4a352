// The web session store: one file per session in /var/run/nas/sessions,
// named by the session id, holding "key=value" lines (user, expires, and
// admin=1 or apps=APP1,APP2).
#ifndef PLATFORM_SESSION_STORE_H_
#define PLATFORM_SESSION_STORE_H_

#include <string>

// The cookie that carries the session id.
extern const char SESSION_COOKIE[];

// True for 32 to 128 characters of A-Z a-z 0-9; anything else never
// reaches the file system.
bool Is_Session_Id(const std::string& id);

// True when `id` names a regular, unlinked-to, owner-only-writable session
// file that has not expired and is admin or lists `app`.
bool Check_Session(const std::string& id, const char* app);

// Writes a new session (id from the kernel's random source; file mode
// 0640, root's with the store's group when made by root; the store made
// 0750 when missing) and stores its id. `apps` empty: an admin session.
// Returns 0, or -1 on failure.
int Create_Session(const std::string& user, const std::string& apps, long ttl_seconds,
                   std::string& id);

// Removes the session. Returns 0, or -1 when the id is malformed or absent.
int Delete_Session(const std::string& id);

#endif  // PLATFORM_SESSION_STORE_H_
