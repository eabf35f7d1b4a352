// Entry of the settings CGI program: one request per process. Every step
// of the request returns its failures here, and this is where the request
// gets its one answer and ends, with status 0 whatever happened.
#include "cgi/operations.h"
#include "platform/cgi_agent.h"
#include "platform/nas_files.h"
#include "response/response.h"

int main() {
  // /etc/nas.conf is read once in a request, however often it is asked.
  T_CONF_FILE_MEMO conf_files;
  O_APP_CGI_AGENT agent;
  Write_Answer(Run_Request(agent));
  return 0;
}
