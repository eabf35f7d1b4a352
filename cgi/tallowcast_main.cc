// Entry of the settings CGI program: one request per process. Every step
// of the request returns its failures here, and this is where the request
// gets its one answer and ends, with status 0 whatever happened. Started by
// the NAS as its boot command rather than by the web server, it finishes a
// pending change of the configuration instead (cgi/finish_change.h).
#include "cgi/finish_change.h"
#include "cgi/operations.h"
#include "platform/ini_file.h"
#include "platform/nas/cgi_agent.h"
#include "platform/nas_files.h"
#include "response/response.h"

int main(int argc, char** argv) {
  if (Is_Finish_Change_Command(argc, argv)) return Run_Finish_Change_Command();
  // /etc/nas.conf is read once in a request, however often it is asked.
  T_CONF_FILE_MEMO conf_files;
  O_APP_CGI_AGENT agent;
  Write_Answer(Run_Request(agent));
  return 0;
}
