#include "scan/rebuild_db.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "conf/app_paths.h"
#include "conf/kvx_conf.h"
#include "platform/detached_child.h"
#include "platform/nas_paths.h"
#include "platform/nas_system.h"
#include "platform/shell_path.h"
#include "response/response.h"
#include "scan/scanner_probe.h"
#include "settings/get_setting.h"

namespace {

const char kScanningLine[] = "{ \"success\": true, \"scanning\" : true }";

// %d: the start time; %s: DBINFO.
const char kTimeStampCommand[] = "/bin/echo %d >%s";

// %s: the Java runtime, tag.jar and kvx.jar. The shell reads the runs of
// tabs as blanks.
const char kScannerCommand[] =
    "%s -Xmx48M -Xss2048k \t\t\t\t\t-cp %s:%s \t\t\t\t\t"
    "-Djna.library.path=/volume1/.@plugins/lib " SCANNER_CLASS " >/dev/null 2>&1";

void Stamp_Start_Time() {
  int status = 0;
  Execute_Command_Line(status, kTimeStampCommand, static_cast<int>(time(nullptr)),
                       Shell_Nas_Path(DBINFO_PATH).c_str());
}

void Run_Scanner() {
  int status = 0;
  Execute_Command_Line(status, kScannerCommand, Shell_Nas_Path(NAS_JAVA_PATH).c_str(),
                       Shell_Nas_Path(SCANNER_TAG_JAR_PATH).c_str(),
                       Shell_Nas_Path(SCANNER_KVX_JAR_PATH).c_str());
}

}  // namespace

void Rebuild_DB(O_APP_CGI_AGENT& /*agent*/) {
  if (Is_Scanner_Running()) {
    puts(kScanningLine);
    return;
  }

  int lock = -1;
  if (Get_File_Lock(SAMPLE_DB_PATH, 0, lock) != 0) Fail_Msg(ERR_IN_USE, MSG_BUILDING_DB);

  // The child keeps its copy of the lock for as long as the scanner runs.
  // The answer is read only after the child has stamped DBINFO, so it shows
  // the new start time and never a DBINFO caught half written.
  if (Fork_Detached_Child(lock, Stamp_Start_Time, Run_Scanner) < 0) {
    Release_File_Lock(lock);
    Fail_Msg(ERR_COMMAND, MSG_FORK_FAILED);
  }

  T_SETTINGS settings;
  std::string time_text, music, photo, video;
  Walk_Kvx_Conf(settings, nullptr, time_text, music, photo, video);
  Print_Conf(settings, T_FOLDERS(), time_text, music, photo, video, DEFAULT_PAGE,
             DEFAULT_LIMIT, false);
  fflush(stdout);
  Release_File_Lock(lock);
}
