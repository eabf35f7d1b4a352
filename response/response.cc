#include "response/response.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>

#include "response/utf8.h"

const char MSG_CONF_FILES[] = "Can't open configure files";
const char MSG_IPFILTER_FILES[] = "Can't open IPFILETER files";
const char MSG_BUILDING_DB[] = "Building Database...";
const char MSG_NAME_USED[] = "The name has been used";
const char MSG_PATH_USED[] = "The path has been used";
const char MSG_RESTART_FAILED[] = "Restart server failed.";
const char MSG_PIPE_FAILED[] = "Open_Command_Line_Pipe failed.(%d)";
const char MSG_WAIT_FAILED[] = "Wait_Child_Process failed.(%d)[%d]";
const char MSG_FORK_FAILED[] = "fork failed.";
const char MSG_READONLY_VOLUME[] =
    "The Base dir of tallowcast is located at a read-only volume.";
const char MSG_DEL_FOLDER[] = "Can't del share folder";

void Print_Success() { puts("{ \"success\": true }"); }

void Print_Error(int code) {
  printf("{ \"success\": false, \"error_code\": %d }\n", code);
}

void Print_Error_Msg(int code, const char* msg) {
  printf("{ \"success\": false, \"error_code\": %d, \"error_msg\": \"%s\" }\n",
         code, msg);
}

void Fail(int code) {
  Print_Error(code);
  exit(0);
}

void Fail_Msg(int code, const char* msg) {
  Print_Error_Msg(code, msg);
  exit(0);
}

void Print_Json(json_object* obj) {
  printf("%s", json_object_to_json_string(obj));
}

json_object* New_Json_String(const std::string& text) {
  return json_object_new_string(Repaired_Utf8(text).c_str());
}
