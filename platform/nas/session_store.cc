#include "platform/session_store.h"

#include <unistd.h>

#include <climits>
#include <ctime>
#include <optional>

#include "platform/nas_files.h"
#include "platform/nas_paths.h"
#include "platform/nas_system.h"
#include "platform/private_file.h"

const char SESSION_COOKIE[] = "NAS_SID";

namespace {

std::string Session_File(const std::string& id) {
  return Nas_Path(NAS_SESSION_DIR) + "/" + id;
}

bool Lists_App(const std::string& apps, const char* app) {
  size_t pos = 0;
  while (pos <= apps.size()) {
    size_t comma = apps.find(',', pos);
    if (comma == std::string::npos) comma = apps.size();
    if (apps.compare(pos, comma - pos, app) == 0) return true;
    pos = comma + 1;
  }
  return false;
}

}  // namespace

bool Is_Session_Id(const std::string& id) {
  return id.size() >= 32 && id.size() <= 128 && Is_Alnum(id);
}

bool Check_Session(const std::string& id, const char* app) {
  if (!Is_Session_Id(id)) return false;
  const std::optional<std::string> content = Read_Private_File(Session_File(id));
  return content && Unexpired(*content) &&
         (Private_Value(*content, "admin") == "1" ||
          Lists_App(Private_Value(*content, "apps"), app));
}

int Create_Session(const std::string& user, const std::string& apps, long ttl_seconds,
                   std::string& id) {
  if (!Random_Text(64, "0123456789abcdef", id) || Make_Private_Dir(Nas_Path(NAS_SESSION_DIR), 0750) != 0)
    return -1;
  // A lifetime past the end of time lasts forever rather than wrapping
  // round into the past.
  const long long now = time(nullptr);
  const long long expires = ttl_seconds > LLONG_MAX - now ? LLONG_MAX : now + ttl_seconds;
  std::string content = "user=" + user + "\nexpires=" + std::to_string(expires) + "\n" +
                        (apps.empty() ? std::string("admin=1\n") : "apps=" + apps + "\n");
  return Write_Private_File(Session_File(id), content, ROOT_WITH_DIR_GROUP);
}

int Delete_Session(const std::string& id) {
  if (!Is_Session_Id(id)) return -1;
  return unlink(Session_File(id).c_str()) == 0 ? 0 : -1;
}
