/*
 * Recognises a start as the boot-time finish command rather than a CGI request, then completes any
 * pending configuration change, exiting 0 on success or 1 with one line on standard error.
 */
#include "cgi/finish_change.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conf/app_paths.h"
#include "conf/kvx_conf.h"

bool Is_Finish_Change_Command(int argc, char** argv) {
  return argc == 2 && strcmp(argv[1], FINISH_CHANGE_OPTION) == 0 &&
         !getenv("GATEWAY_INTERFACE") && !getenv("REQUEST_METHOD");
}

int Run_Finish_Change_Command() {
  // Without a commit record this returns Ok without taking the locks, so an untouched
  // configuration exits 0.
  if (Finish_Kvx_Conf_Change().Ok()) return 0;
  fprintf(stderr,
          "tallowcast.cgi " FINISH_CHANGE_OPTION ": a change of the configuration in %s is left "
          "pending: its locks could not be had, a file of it could not be read, or it could not "
          "be completed (a read-only volume?); run it again once that is mended\n",
          KVX_DIR);
  return 1;
}
