/*
 * Turns KVX.conf's settings and DBINFO's lines into the values and JSON objects the settings page
 * shows. Both printers open their own JSON stream and write the shared members through
 * Write_Basic_Members. They differ in the time key's spelling and in the stream's spacing options,
 * which the scan-state printer sets before writing anything. The date and time formats are read
 * from the NAS configuration file on every call.
 */
#include "conf/shown_values.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "conf/kvx_keys.h"
#include "platform/nas/conf_file.h"
#include "platform/nas_path_values.h"
#include "response/json_writer.h"

namespace {

int Basic_Format(const char* key) {
  // Starts at 0 and ignores the read's result, so a missing key or file answers 0.
  int value = 0;
  Get_Conf_File_Int32_Value(NAS_CONF_PATH, "Basic", key, &value);
  return value;
}

// The members both objects share. The two spell the time's key apart
// ("Time" in the "get" object, "time" in the scan state): the page reads
// each as it stands, so this is the one place where the two differ.
void Write_Basic_Members(T_JSON_STREAM& out, const T_SETTINGS& settings, const T_DBINFO& dbinfo,
                         const char* time_key) {
  Json_Key(out, "name");
  Json_String(out, Setting_Value(settings, KVX_KEY_SERVER_NAME));
  Json_Key(out, time_key);
  Json_Int(out, Time_Value(dbinfo.m_strTime));
  Json_Key(out, "DateFormat");
  Json_Int(out, Date_Format());
  Json_Key(out, "TimeFormat");
  Json_Int(out, Time_Format());
  Json_Key(out, "Music");
  Json_String(out, dbinfo.m_strMusic);
  Json_Key(out, "Photo");
  Json_String(out, dbinfo.m_strPhoto);
  Json_Key(out, "Video");
  Json_String(out, dbinfo.m_strVideo);
}

}  // namespace

int Time_Value(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size() && isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  // The cap is INT_MAX + 1 so that "-2147483648" still gives INT_MIN, while a positive value is
  // held at INT_MAX. Clamping inside the loop keeps the multiply from overflowing: "99999999999"
  // stops at 2147483648 and is shown as 2147483647.
  const int64_t cap = static_cast<int64_t>(INT_MAX) + 1;
  int64_t value = 0;
  for (; pos < text.size() && isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > cap) value = cap;
  }
  if (negative) return static_cast<int>(-value);
  return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

int Date_Format() { return Basic_Format("DateFormat"); }

int Time_Format() { return Basic_Format("TimeFormat"); }

std::string_view Shown_Path(std::string_view path) {
  // The search starts at index 1, so a leading slash is skipped: "/share/Music/a" shows as
  // "/Music/a", and "/share" stays whole.
  const size_t slash = path.find('/', 1);
  return slash == std::string_view::npos ? path : path.substr(slash);
}

void Print_Conf(const T_SETTINGS& settings, const T_DBINFO& dbinfo) {
  T_JSON_STREAM out;
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, true);
  Write_Basic_Members(out, settings, dbinfo, "Time");
  Json_End(out, '}');
}

void Print_Scan_State(bool scanning, const T_SETTINGS& settings, const T_DBINFO& dbinfo) {
  T_JSON_STREAM out;
  out.m_svKeySeparator = " : ";
  out.m_bJsonC = false;
  out.m_bBlankBeforeClose = false;
  Json_Begin(out, '{');
  // Only this key is given ": " explicitly; the later keys take the stream's " : ".
  Json_Key(out, "success", ": ");
  Json_Bool(out, true);
  Json_Key(out, "scanning");
  Json_Bool(out, scanning);
  Write_Basic_Members(out, settings, dbinfo, "time");
  Json_End(out, '}');
}
