/*
 * Answers "getblacklist" by reading the configuration and streaming the comma-ended addresses of
 * ip_filter as a JSON array, each written once, in stored order.
 */
#include "renderer/get_blacklist.h"

#include <string_view>
#include <unordered_set>

#include "conf/kvx_conf.h"
#include "conf/kvx_keys.h"
#include "renderer/ip_filter.h"
#include "response/json_writer.h"

T_STATUS Get_Blacklist(O_APP_CGI_AGENT&) {
  T_SETTINGS settings;
  const T_STATUS status = Walk_Kvx_Conf(settings);
  if (!status.Ok()) return status;
  // Records the addresses already written, so a repeat is skipped: "A,,A," gives only "A", since
  // the empty element is refused before it is inserted.
  std::unordered_set<std::string_view> written;
  T_JSON_STREAM out;
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, true);
  Json_Key(out, "blocked");
  Json_Begin(out, '[');
  for (std::string_view address : Blocked_Addresses(Setting_Value(settings, KVX_KEY_IP_FILTER)))
    if (!address.empty() && written.insert(address).second) Json_String(out, address);
  Json_End(out, ']');
  Json_End(out, '}');
  return T_STATUS::Answered();
}
