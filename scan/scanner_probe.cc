#include "scan/scanner_probe.h"

#include "conf/app_paths.h"
#include "platform/nas/commands.h"
#include "response/response.h"

namespace {

const char kListProcesses[] = "/bin/ps aux";
const char kKeepScanner[] = "/bin/grep " SCANNER_CLASS;
const char kDropGrep[] = "/bin/grep -v grep";

}  // namespace

T_STATUS Is_Scanner_Running(bool& running) {
  int pid = 0;
  int list_fd = -1;
  int scanner_fd = -1;
  int status = 0;       // shared by the waits of the first two stages
  int last_status = 0;  // the verdict
  int result = 0;

  // Each stage's output lands in a temporary file, so a stage finishes even
  // when the process list is large and nothing reads it yet.
  result = Open_Command_Line_Pipe(-1, nullptr, &pid, &list_fd, nullptr, kListProcesses);
  if (result < 0) return T_STATUS::Pipe_Failed(result);
  result = Wait_Child_Process(pid, 0, -1, status, nullptr);
  if (result < 0) return T_STATUS::Wait_Failed(result, status);

  result = Open_Command_Line_Pipe(list_fd, nullptr, &pid, &scanner_fd, nullptr, kKeepScanner);
  if (result < 0) return T_STATUS::Pipe_Failed(result);
  result = Wait_Child_Process(pid, 0, -1, status, nullptr);
  if (result < 0) return T_STATUS::Wait_Failed(result, status);

  result = Open_Command_Line_Pipe(scanner_fd, nullptr, &pid, nullptr, nullptr, kDropGrep);
  if (result < 0) return T_STATUS::Pipe_Failed(result);
  result = Wait_Child_Process(pid, 0, -1, last_status, nullptr);
  if (result < 0) return T_STATUS::Wait_Failed(result, last_status);

  running = last_status == 0;
  return T_STATUS();
}
