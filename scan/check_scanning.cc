#include "scan/check_scanning.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <string>

#include "conf/app_paths.h"
#include "conf/kvx_conf.h"
#include "platform/nas_system.h"
#include "scan/scanner_probe.h"

namespace {

const char kPrefixRunning[] = "{ \"success\": true, \"scanning\" : true, ";
const char kPrefixIdle[] = "{ \"success\": true, \"scanning\" : false, ";
const char kBody[] =
    "\"name\" : \"%s\", \"time\" : %d, \"DateFormat\" : %d, \"TimeFormat\" : %d, "
    "\"Music\" : \"%s\", \"Photo\" : \"%s\", \"Video\" : \"%s\"}";

// The text as JSON string content: quote, backslash and control characters
// escaped, every other byte as it is.
std::string Json_Text(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// The leading number of the time line as atoi reads it (blanks, a sign,
// digits; none gives 0), clamped to the 32-bit range.
int Db_Time(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size() && isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  long long value = 0;
  for (; pos < text.size() && isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

void Check_Scanning(O_APP_CGI_AGENT& /*agent*/) {
  const bool running = Is_Scanner_Running();

  T_SETTINGS settings;
  T_FOLDERS folders;
  std::string time_text, music, photo, video;
  Read_Kvx_Conf(settings, folders, time_text, music, photo, video);

  printf("%s", running ? kPrefixRunning : kPrefixIdle);
  int date_format = 0;
  int time_format = 0;
  Get_Conf_File_Int32_Value(NAS_CONF_PATH, "Basic", "DateFormat", &date_format);
  Get_Conf_File_Int32_Value(NAS_CONF_PATH, "Basic", "TimeFormat", &time_format);
  printf(kBody, Json_Text(settings["server_name"]).c_str(), Db_Time(time_text), date_format,
         time_format, Json_Text(music).c_str(), Json_Text(photo).c_str(),
         Json_Text(video).c_str());
}
