/*
 * Answers "serverstatus": it reads KVX.conf, takes the port from its http_port setting, looks for
 * the newest process running kvx.jar and tries a loopback connection, then writes the answer
 * object itself. A failed configuration read returns its status before any process or port is
 * checked.
 */
#include "service/server_status.h"

#include <cstdint>
#include <string>

#include "conf/app_paths.h"
#include "conf/kvx_conf.h"
#include "conf/kvx_keys.h"
#include "platform/nas_files.h"
#include "platform/port_probe.h"
#include "platform/process_list.h"
#include "response/json_writer.h"

namespace {

const int kMaxPort = 65535;

// The port the media server listens on: a value that is no port leaves it
// at its default, as it is for a file without one.
int Http_Port(const T_SETTINGS& settings) {
  const std::string& value = Setting_Value(settings, KVX_KEY_HTTP_PORT);
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
    return KVX_DEFAULT_HTTP_PORT;
  int port = 0;
  // The limit is checked after each digit, so the value never overflows an int: "70000" passes
  // 7000 and stops at 70000, giving the default.
  for (const char digit : value) {
    port = port * 10 + (digit - '0');
    if (port > kMaxPort) return KVX_DEFAULT_HTTP_PORT;
  }
  // Values such as "0" or "000" parse to 0 and also fall back to the default.
  return port >= 1 ? port : KVX_DEFAULT_HTTP_PORT;
}

}  // namespace

T_STATUS Server_Status(O_APP_CGI_AGENT&) {
  T_SETTINGS settings;
  const T_STATUS status = Walk_Kvx_Conf(settings);
  if (!status.Ok()) return status;
  const int port = Http_Port(settings);
  int64_t since = 0;
  const bool running = Find_Newest_Process({"-jar", Nas_Path(KVX_JAR_PATH)}, since);
  const bool answers = Loopback_Port_Answers(port, SERVER_ANSWER_MS);

  T_JSON_STREAM out;
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, true);
  Json_Key(out, "running");
  Json_Bool(out, running);
  Json_Key(out, "since");
  Json_Int(out, running ? since : 0);
  Json_Key(out, "port");
  Json_Int(out, port);
  Json_Key(out, "answers");
  Json_Bool(out, answers);
  Json_End(out, '}');
  return T_STATUS::Answered();
}
