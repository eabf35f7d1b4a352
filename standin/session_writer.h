// Making and removing the NAS's web sessions (platform/nas/session_store.h),
// as its sign-in does: for the stand-ins' session tool and sign-in only.
#ifndef STANDIN_SESSION_WRITER_H_
#define STANDIN_SESSION_WRITER_H_

#include <string>

// Writes a new session (id from the kernel's random source; file mode
// 0640, root's with the store's group when made by root; the store made
// 0750 when missing) and stores its id. `apps` empty: an admin session.
// Returns 0, or -1 on failure.
int Create_Session(const std::string& user, const std::string& apps, long ttl_seconds,
                   std::string& id);

// Removes the session. Returns 0, or -1 when the id is malformed or absent.
int Delete_Session(const std::string& id);

#endif  // STANDIN_SESSION_WRITER_H_
