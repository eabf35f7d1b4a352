#include "scan/rebuild_db.h"

#include <ctime>
#include <string>

#include "conf/app_paths.h"
#include "conf/kvx_conf.h"
#include "conf/shown_values.h"
#include "platform/detached_child.h"
#include "platform/file_commit.h"
#include "platform/nas/commands.h"
#include "platform/nas/file_lock.h"
#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "platform/shell_path.h"
#include "response/json_writer.h"
#include "response/response.h"
#include "scan/scanner_probe.h"

namespace {

// %s: the Java runtime, tag.jar and kvx.jar. The shell reads the runs of
// tabs as blanks.
const char kScannerCommand[] =
    "%s -Xmx48M -Xss2048k \t\t\t\t\t-cp %s:%s \t\t\t\t\t"
    "-Djna.library.path=" SCANNER_LIBRARY_DIR " " SCANNER_CLASS " >/dev/null 2>&1";

// `{ "success": true, "scanning" : true }` and a line feed: a fixed line
// of its own, with the blank before the second colon that the page has
// always been sent.
void Print_Scanning_Line() {
  T_JSON_STREAM out;
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, true);
  Json_Key(out, "scanning", " : ");
  Json_Bool(out, true);
  Json_End(out, '}', true);
}

// DBINFO becomes the start time's line alone, replaced as a whole (its
// counts are the scanner's to write): a FIFO there fails at once rather
// than hang with the library lock held, and a full volume leaves the old
// DBINFO and fails the scan, rather than an empty one and a success.
bool Stamp_Start_Time() {
  return Replace_File(DBINFO_PATH, std::to_string(static_cast<int>(time(nullptr))) + "\n");
}

void Run_Scanner() {
  int status = 0;
  Execute_Command_Line(status, kScannerCommand, Shell_Nas_Path(NAS_JAVA_PATH).c_str(),
                       Shell_Nas_Path(SCANNER_TAG_JAR_PATH).c_str(),
                       Shell_Nas_Path(KVX_JAR_PATH).c_str());
}

}  // namespace

T_STATUS Rebuild_DB(O_APP_CGI_AGENT& /*agent*/) {
  bool running = false;
  T_STATUS status = Is_Scanner_Running(running);
  if (!status.Ok()) return status;
  if (running) {
    Print_Scanning_Line();
    return T_STATUS::Answered();
  }

  T_FILE_LOCK lock;
  if (!lock.Take(SAMPLE_DB_PATH)) return T_STATUS::Error(ERROR_BUILDING_DB);

  // The child keeps its copy of the lock for as long as the scanner runs,
  // and starts it only once DBINFO is stamped. The answer is read after
  // that, so it shows the new start time.
  const int child = Fork_Detached_Child(lock.Descriptor(), Stamp_Start_Time, Run_Scanner);
  if (child < 0) return T_STATUS::Error(ERROR_FORK_FAILED);
  if (child == 0) return T_STATUS::Error(ERROR_CONF_FILES);

  T_SETTINGS settings;
  T_DBINFO dbinfo;
  status = Walk_Kvx_Conf(settings, nullptr, dbinfo);
  if (!status.Ok()) return status;
  // Written out before the lock is let go.
  Print_Conf(settings, dbinfo);
  return T_STATUS::Answered();
}
