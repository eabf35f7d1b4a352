// The advanced settings view ("getadvance"): language, renderer setting,
// the interface in use and the interfaces to choose from.
#ifndef SETTINGS_GET_ADVANCE_H_
#define SETTINGS_GET_ADVANCE_H_

#include <string>

#include "conf/kvx_conf.h"
#include "platform/cgi_agent.h"
#include "response/status.h"

// Handler of "getadvance".
T_STATUS Get_Advance(O_APP_CGI_AGENT& agent);

// The interface in use as "getadvance" shows it ("now_interface"): "auto",
// or the interface's shown name; one that no longer exists shows under its
// stored system name.
std::string Now_Interface(const T_SETTINGS& settings);

// Writes the "getadvance" object for the settings map.
void Print_Adv(const T_SETTINGS& settings);

#endif  // SETTINGS_GET_ADVANCE_H_
