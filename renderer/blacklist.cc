#include "renderer/blacklist.h"

#include <json-c/json.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "renderer/ip_filter.h"
#include "renderer/plain_changes.h"
#include "text/utf8.h"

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

std::optional<std::string> Parse_Blacklist(const std::string& ip_filter,
                                           const std::string& blacklist) {
  // Every element, with the generation of its address when it joined. An
  // address's generation grows each time it is enabled, which drops all of
  // its earlier elements at once; so each change costs one lookup, however
  // long the list, and the survivors keep their order.
  struct T_ADDRESS_STATE {
    bool m_bListed = false;
    unsigned m_nGeneration = 0;
  };
  std::vector<std::pair<std::string_view, unsigned>> list;
  std::unordered_map<std::string_view, T_ADDRESS_STATE> states;
  for (std::string_view element : Ip_Filter_Elements(ip_filter)) {
    list.emplace_back(element, 0);
    states[element].m_bListed = true;
  }

  // The addresses are views into `blacklist` or into `parsed`, which lives
  // until the end.
  std::vector<T_BLACKLIST_CHANGE> changes;
  std::unique_ptr<json_object, int (*)(json_object*)> parsed(nullptr, json_object_put);
  if (!Parse_Plain_Changes(blacklist, changes)) {
    parsed.reset(json_tokener_parse(blacklist.c_str()));
    if (!parsed || !json_object_is_type(parsed.get(), json_type_array)) return std::nullopt;
    const size_t count = json_object_array_length(parsed.get());
    for (size_t i = 0; i < count; ++i)
      if (!Change_Address(json_object_array_get_idx(parsed.get(), i))) return std::nullopt;
    for (size_t i = 0; i < count; ++i) {
      json_object* change = json_object_array_get_idx(parsed.get(), i);
      changes.push_back({json_object_get_string(Change_Address(change)),
                         json_object_get_boolean(json_object_object_get(change, "enable")) != 0});
    }
  }

  states.reserve(states.size() + changes.size());
  for (const T_BLACKLIST_CHANGE& change : changes) {
    T_ADDRESS_STATE& state = states[change.m_svAddress];
    if (change.m_bEnable && state.m_bListed) {
      state.m_bListed = false;
      ++state.m_nGeneration;
    } else if (!change.m_bEnable && !state.m_bListed) {
      state.m_bListed = true;
      list.emplace_back(change.m_svAddress, state.m_nGeneration);
    }
  }

  std::vector<std::string_view> kept;
  for (const auto& element : list)
    if (states[element.first].m_nGeneration == element.second) kept.push_back(element.first);
  return Ip_Filter_Value(kept);
}
