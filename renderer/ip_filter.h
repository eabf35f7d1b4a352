// KVX.conf's `ip_filter` value, the blocked renderer addresses: its two
// readings and its written form, side by side because they differ.
//
// Written, every address is followed by a comma ("A,B,"), so both readings
// agree on every value this program writes. They part only on a value whose
// last address lacks its comma ("A,B", edited by hand): the device list
// takes only comma-ended elements and so shows B as allowed, while the
// merge keeps B, so that the next change writes it back as "A,B," instead
// of dropping an address the user never enabled.
//
// The readings give views into the value: REQUIRES the value outlives them.
#ifndef RENDERER_IP_FILTER_H_
#define RENDERER_IP_FILTER_H_

#include <string>
#include <string_view>
#include <vector>

// The merge's reading: cut at every comma, empty elements included; a last
// piece without a comma is an element too, a final comma adds none.
std::vector<std::string_view> Ip_Filter_Elements(std::string_view value);

// The device list's reading: only the elements a comma ends; text after
// the last comma is none.
std::vector<std::string_view> Blocked_Addresses(std::string_view value);

// The written form: each element followed by a comma.
std::string Ip_Filter_Value(const std::vector<std::string_view>& elements);

#endif  // RENDERER_IP_FILTER_H_
