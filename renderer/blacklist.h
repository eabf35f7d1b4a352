// The blacklist of renderer addresses (KVX.conf's `ip_filter`): merging the
// settings page's changes into it, and the form in which it is written.
#ifndef RENDERER_BLACKLIST_H_
#define RENDERER_BLACKLIST_H_

#include <optional>
#include <string>

// Merges `blacklist`, a JSON array of {"ip": ..., "enable": bool} changes,
// into the current `ip_filter` value and returns the new value: every
// address followed by ",". Enabling removes every equal address; blocking
// appends an address not yet listed. Malformed `blacklist` (not JSON, not
// an array, an element without a usable "ip", an "ip" that is not UTF-8 or
// holds a comma or a control character) gives no value, and "set" answers
// it with the 5301 line.
std::optional<std::string> Parse_Blacklist(const std::string& ip_filter,
                                           const std::string& blacklist);

#endif  // RENDERER_BLACKLIST_H_
