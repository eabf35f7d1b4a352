/*
 * Writes and removes session files in the NAS session store. Create_Session draws a 64-character
 * hex id, makes sure the store directory exists, then writes the user, an absolute expiry and
 * either the app list or an admin flag. Delete_Session unlinks only ids that pass Is_Session_Id.
 */
#include "standin/session_writer.h"

#include <unistd.h>

#include <climits>
#include <ctime>

#include "platform/nas/session_store.h"
#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "standin/private_writer.h"

int Create_Session(const std::string& user, const std::string& apps, long ttl_seconds,
                   std::string& id) {
  if (!Random_Text(64, "0123456789abcdef", id) ||
      Make_Private_Dir(Nas_Path(NAS_SESSION_DIR), 0750) != 0)
    return -1;
  // A lifetime past the end of time lasts forever rather than wrapping
  // round into the past.
  const long long now = time(nullptr);
  // With now 1000 and ttl LLONG_MAX - 500, ttl exceeds LLONG_MAX - 1000, so expires becomes
  // LLONG_MAX; a negative ttl gives an expiry already past.
  const long long expires = ttl_seconds > LLONG_MAX - now ? LLONG_MAX : now + ttl_seconds;
  std::string content = "user=" + user + "\nexpires=" + std::to_string(expires) + "\n" +
                        (apps.empty() ? std::string("admin=1\n") : "apps=" + apps + "\n");
  return Write_Private_File(Session_File(id), content, ROOT_WITH_DIR_GROUP);
}

int Delete_Session(const std::string& id) {
  if (!Is_Session_Id(id)) return -1;
  return unlink(Session_File(id).c_str()) == 0 ? 0 : -1;
}
