// Values as the settings page shows them, shared by the operations that
// show them ("get", "getsharefolder", "checkpath", "scan", "checkscanning").
#ifndef SETTINGS_SHOWN_VALUES_H_
#define SETTINGS_SHOWN_VALUES_H_

#include <string>
#include <string_view>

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

#endif  // SETTINGS_SHOWN_VALUES_H_
