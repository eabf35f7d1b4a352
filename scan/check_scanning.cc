#include "scan/check_scanning.h"

#include <cstdio>
#include <string>

#include "conf/kvx_conf.h"
#include "conf/kvx_keys.h"
#include "response/json_writer.h"
#include "scan/scanner_probe.h"
#include "settings/shown_values.h"

namespace {

const char kPrefixRunning[] = "{ \"success\": true, \"scanning\" : true, ";
const char kPrefixIdle[] = "{ \"success\": true, \"scanning\" : false, ";
const char kBody[] =
    "\"name\" : \"%s\", \"time\" : %d, \"DateFormat\" : %d, \"TimeFormat\" : %d, "
    "\"Music\" : \"%s\", \"Photo\" : \"%s\", \"Video\" : \"%s\"}";

// The text as JSON string content: quote, backslash and control characters
// escaped, ill-formed UTF-8 repaired, every other byte as it is.
std::string Json_Text(const std::string& text) {
  std::string out;
  Append_Json_Text(out, text, false);
  return out;
}

}  // namespace

void Check_Scanning(O_APP_CGI_AGENT& /*agent*/) {
  const bool running = Is_Scanner_Running();

  T_SETTINGS settings;
  std::string time_text, music, photo, video;
  Walk_Kvx_Conf(settings, nullptr, time_text, music, photo, video);

  printf("%s", running ? kPrefixRunning : kPrefixIdle);
  const int date_format = Date_Format();
  const int time_format = Time_Format();
  printf(kBody, Json_Text(Setting_Value(settings, KVX_KEY_SERVER_NAME)).c_str(), Time_Value(time_text), date_format,
         time_format, Json_Text(music).c_str(), Json_Text(photo).c_str(),
         Json_Text(video).c_str());
}
