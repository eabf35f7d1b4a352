// Values as the settings page shows them, and the two objects that show
// the basic settings: the "get" object ("get", and "scan" once it has
// started a scan) and the scan state object ("checkscanning").
#ifndef CONF_SHOWN_VALUES_H_
#define CONF_SHOWN_VALUES_H_

#include <string>
#include <string_view>

#include "conf/kvx_conf.h"

// The DBINFO time line as the settings page shows it: atoi's reading
// (blanks, a sign, the digits up to the first other character), a value
// beyond 32 bits held at the nearest bound rather than left undefined.
int Time_Value(const std::string& text);

// The NAS's date and time display formats, "DateFormat" and "TimeFormat"
// of section "Basic" of /etc/nas.conf; 0 when one cannot be read.
int Date_Format();
int Time_Format();

// A stored path as the settings page shows it: from the first "/" at index 1
// or later; the whole path when there is none. A view into `path`.
std::string_view Shown_Path(std::string_view path);

// Writes the "get" object, in json-c's spaced form without a line feed:
// { "success": true, "name": ..., "Time": ..., "DateFormat": ...,
// "TimeFormat": ..., "Music": ..., "Photo": ..., "Video": ... }.
void Print_Conf(const T_SETTINGS& settings, const T_DBINFO& dbinfo);

// Writes the scan state object: the same members after "scanning", in the
// form the settings page has always read from "checkscanning" (" : "
// between key and value, no blank before the closing brace, "/" as it
// is) and with the time's key spelled "time".
void Print_Scan_State(bool scanning, const T_SETTINGS& settings, const T_DBINFO& dbinfo);

#endif  // CONF_SHOWN_VALUES_H_
