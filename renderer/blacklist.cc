#include "renderer/blacklist.h"

#include <json-c/json.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/ip_filter.h"
#include "response/response.h"
#include "response/utf8.h"

namespace {

// The address of one change, or null when the element has none usable.
// A line break in it would end up inside KVX.conf's one-line value, a comma
// would make it several blocked elements that no change can remove, and
// ill-formed UTF-8 or a control character (a NUL inside the JSON string
// included) is no address the page can show or send back.
json_object* Change_Address(json_object* change) {
  if (!json_object_is_type(change, json_type_object)) return nullptr;
  json_object* ip = nullptr;
  if (!json_object_object_get_ex(change, "ip", &ip) || !ip) return nullptr;
  const char* text = json_object_get_string(ip);
  const std::string address(text, json_object_is_type(ip, json_type_string)
                                      ? static_cast<size_t>(json_object_get_string_len(ip))
                                      : strlen(text));
  if (!Is_Plain_Text(address) || address.find(',') != std::string::npos) return nullptr;
  return ip;
}

}  // namespace

void Signal_Handler_SIGSEGV(int) {
  Print_Error(ERR_BAD_REQUEST);
  fflush(stdout);
  _exit(0);
}

std::string Parse_Blacklist(const std::string& ip_filter, const std::string& blacklist) {
  std::vector<std::string> blocked = Ip_Filter_Elements(ip_filter);

  void (*previous)(int) = signal(SIGSEGV, Signal_Handler_SIGSEGV);

  json_object* changes = json_tokener_parse(blacklist.c_str());
  if (!changes || !json_object_is_type(changes, json_type_array)) Fail(ERR_BAD_REQUEST);
  const size_t count = json_object_array_length(changes);
  for (size_t i = 0; i < count; ++i)
    if (!Change_Address(json_object_array_get_idx(changes, i))) Fail(ERR_BAD_REQUEST);

  for (size_t i = 0; i < count; ++i) {
    json_object* change = json_object_array_get_idx(changes, i);
    const std::string address = json_object_get_string(Change_Address(change));
    const bool enable = json_object_get_boolean(json_object_object_get(change, "enable"));
    if (enable) {
      std::vector<std::string> kept;
      for (const std::string& element : blocked)
        if (element != address) kept.push_back(element);
      blocked.swap(kept);
    } else {
      bool listed = false;
      for (const std::string& element : blocked) listed = listed || element == address;
      if (!listed) blocked.push_back(address);
    }
  }

  std::string result = Ip_Filter_Value(blocked);
  json_object_put(changes);
  signal(SIGSEGV, previous);
  return result;
}
