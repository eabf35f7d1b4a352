// The merge of the settings page's blacklist changes into KVX.conf's
// `ip_filter` (renderer/blacklist.h), which "set" stores as the new value.
#ifndef RENDERER_BLACKLIST_MERGE_H_
#define RENDERER_BLACKLIST_MERGE_H_

#include <optional>
#include <string>

// Merges `blacklist`, a JSON array of {"ip": ..., "enable": bool} changes,
// into the current `ip_filter` value and returns the new value in the
// written form. In array order, enabling removes every element equal to
// the address; blocking appends an address not yet listed. Elements that
// no change names keep their places. Malformed `blacklist` (not JSON, not
// an array, an element without a usable "ip", an "ip" that is not UTF-8 or
// holds a comma or a control character) gives no value, and "set" answers
// it with the 5301 line; so does a text over 64 KiB in a form that only
// json-c reads (comments, single quotes, ...), whose tree would take some
// hundred times its size. Costs time linear in both texts, and memory for
// the result and the changes, never a copy of the current elements.
std::optional<std::string> Parse_Blacklist(const std::string& ip_filter,
                                           const std::string& blacklist);

#endif  // RENDERER_BLACKLIST_MERGE_H_
