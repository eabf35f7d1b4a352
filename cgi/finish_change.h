// The program as a command that the NAS runs, not the web server: at boot,
// and in the app's control script before it starts the media server,
// `tallowcast.cgi --finish-change` completes a change of the configuration
// that a kill or a power cut left decided and unfinished, so that the
// media server never starts on a mix of old and new files. (Every request
// that reads the configuration does the same, but the media server may
// start before any request comes.)
#ifndef CGI_FINISH_CHANGE_H_
#define CGI_FINISH_CHANGE_H_

#define FINISH_CHANGE_OPTION "--finish-change"

// True when the program was started as that command: its one argument is
// FINISH_CHANGE_OPTION, and neither GATEWAY_INTERFACE nor REQUEST_METHOD is
// set. A web server passes a query without "=" to a CGI program as its
// arguments, but always sets both, so no request can start the command.
bool Is_Finish_Change_Command(int argc, char** argv);

// Completes a pending change under the configuration's locks (honouring
// NAS_ROOT as every request does). The exit status: 0 when nothing is left
// pending, else 1 with one line on standard error that says why.
int Run_Finish_Change_Command();

#endif  // CGI_FINISH_CHANGE_H_
