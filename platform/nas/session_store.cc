/*
 * Checks a session id's shape, builds its file path under the system root, and grants access when
 * the file read through Read_Private_File is unexpired and either marks the user admin or lists
 * the requested app.
 */
#include "platform/nas/session_store.h"

#include <optional>

#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "platform/private_file.h"

const char SESSION_COOKIE[] = "NAS_SID";

namespace {

bool Lists_App(const std::string& apps, const char* app) {
  size_t pos = 0;
  while (pos <= apps.size()) {
    size_t comma = apps.find(',', pos);
    if (comma == std::string::npos) comma = apps.size();
    // Each comma-separated entry must equal app exactly, so "music,photo" matches "photo" but not
    // "pho".
    if (apps.compare(pos, comma - pos, app) == 0) return true;
    pos = comma + 1;
  }
  return false;
}

}  // namespace

std::string Session_File(const std::string& id) {
  return Nas_Path(NAS_SESSION_DIR) + "/" + id;
}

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
