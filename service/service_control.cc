#include "service/service_control.h"

#include "conf/app_paths.h"
#include "conf/kvx_conf.h"
#include "platform/nas/commands.h"
#include "platform/nas/volume.h"
#include "platform/nas_files.h"
#include "platform/shell_path.h"
#include "response/response.h"

namespace {

// %s: the control script.
const char kReloadCommand[] = "%s reload >/dev/null 2>&1";

}  // namespace

T_STATUS Restart(O_APP_CGI_AGENT& /*agent*/) {
  // The media server must never start on a half-made change of its files.
  const T_STATUS finished = Finish_Kvx_Conf_Change();
  if (!finished.Ok()) return finished;
  int status = 0;
  if (Execute_Command_Line(status, kReloadCommand, Shell_Nas_Path(CONTROL_SCRIPT_PATH).c_str()) ==
          0 &&
      status == 0)
    return T_STATUS();
  return T_STATUS::Error(ERROR_RESTART_FAILED);
}

T_STATUS Check_Volume(O_APP_CGI_AGENT& /*agent*/) {
  if (Is_File_System_Readonly(APP_BASE_DIR) == 1)
    return T_STATUS::Error(ERROR_READONLY_VOLUME);
  return T_STATUS();
}
