#include "service/service_control.h"

#include "conf/app_paths.h"
#include "platform/nas_system.h"
#include "platform/shell_path.h"
#include "response/response.h"

namespace {

// %s: the control script.
const char kReloadCommand[] = "%s reload >/dev/null 2>&1";

}  // namespace

void Restart(O_APP_CGI_AGENT& /*agent*/) {
  int status = 0;
  if (Execute_Command_Line(status, kReloadCommand, Shell_Nas_Path(CONTROL_SCRIPT_PATH).c_str()) ==
          0 &&
      status == 0)
    Print_Success();
  else
    Print_Error_Msg(ERR_RESTART, MSG_RESTART_FAILED);
}

int Check_Volume(O_APP_CGI_AGENT& /*agent*/) {
  if (Is_File_System_Readonly(APP_BASE_DIR) == 1)
    Print_Error_Msg(ERR_READONLY_VOLUME, MSG_READONLY_VOLUME);
  else
    Print_Success();
  return 0;
}
