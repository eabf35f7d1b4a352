// The merge of the settings page's blacklist changes into `ip_filter`,
// and the set of the addresses a value blocks. Input: the current value,
// then the `blacklist` text, separated by a FUZZ_PART_SEPARATOR line.
// The merge gives what json-c's reading of the changes, applied one at a
// time to the list, gives (malformed changes: no value, 5301), in the
// written form, adds only plain addresses without commas, and blocks no
// other addresses when the same changes come again. The set of either
// value's comma-ended elements holds what a plain set holds.
#include <json-c/json.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "renderer/blacklist.h"
#include "renderer/blacklist_merge.h"
#include "text/utf8.h"

namespace {

std::vector<std::string_view> Elements(std::string_view value) {
  std::vector<std::string_view> elements;
  For_Each_Element(value, WITH_LAST_PIECE,
                   [&elements](std::string_view element) { elements.push_back(element); });
  return elements;
}

// Inserts every comma-ended element of `value`, then asks for the pieces
// of `value` and of `other` between commas, two of them with the comma
// between, and each a byte shorter at either end, as a std::set answers.
void Check_Address_Set(std::string_view value, std::string_view other) {
  T_ADDRESS_SET set(value);
  std::set<std::string_view> plain;
  For_Each_Element(value, COMMA_ENDED, [&](std::string_view element) {
    if (set.Insert(element) != plain.insert(element).second)
      Property_Broken("the address set and a plain set disagree on an insert");
  });
  auto check = [&](std::string_view text) {
    if (set.Contains(text) != (plain.count(text) > 0))
      Property_Broken("the address set and a plain set disagree on a text");
  };
  for (std::string_view text : {value, other}) {
    for (size_t begin = 0; begin <= text.size(); begin = text.find(',', begin) + 1) {
      const size_t comma = std::min(text.find(',', begin), text.size());
      const size_t next = std::min(text.find(',', comma + 1), text.size());
      for (size_t end : {comma, next}) {
        const std::string_view piece = text.substr(begin, end - begin);
        check(piece);
        if (!piece.empty()) check(piece.substr(1));
        if (!piece.empty()) check(piece.substr(0, piece.size() - 1));
      }
      if (comma == text.size()) break;
    }
  }
}

// The merge as the list it describes, with the changes as json-c alone
// reads them, one change at a time over the whole list: what
// Parse_Blacklist must give, whichever way it read them. Nothing for
// malformed changes.
std::optional<std::string> Merged_As_A_List(const std::string& current,
                                            const std::string& changes) {
  json_object* array = json_tokener_parse(changes.c_str());
  std::optional<std::string> value;
  if (array && json_object_is_type(array, json_type_array)) {
    std::vector<std::string> list;
    for (std::string_view element : Elements(current)) list.emplace_back(element);
    value.emplace();
    for (size_t i = 0; i < json_object_array_length(array) && value; ++i) {
      json_object* change = json_object_array_get_idx(array, i);
      json_object* ip = nullptr;
      if (!json_object_is_type(change, json_type_object) ||
          !json_object_object_get_ex(change, "ip", &ip) || !ip) {
        value.reset();
        break;
      }
      const std::string address =
          json_object_is_type(ip, json_type_string)
              ? std::string(json_object_get_string(ip), json_object_get_string_len(ip))
              : std::string(json_object_get_string(ip));
      if (!Is_Plain_Text(address) || address.find(',') != std::string::npos) {
        value.reset();
        break;
      }
      const bool listed = std::find(list.begin(), list.end(), address) != list.end();
      if (json_object_get_boolean(json_object_object_get(change, "enable")))
        list.erase(std::remove(list.begin(), list.end(), address), list.end());
      else if (!listed)
        list.push_back(address);
    }
    if (value)
      for (const std::string& element : list) *value += element + ",";
  }
  json_object_put(array);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Use_Fuzz_Nas();
  const std::vector<std::string> parts = Input_Parts(data, size, 2);
  const std::string& current = parts[0];
  const std::string& changes = parts[1];

  const std::optional<std::string> merged_value = Parse_Blacklist(current, changes);
  Check_Address_Set(current, changes);
  // (json-c is given no text over 64 KiB, which the reader leaves to it.)
  if (strlen(changes.c_str()) <= 65536 && merged_value != Merged_As_A_List(current, changes))
    Property_Broken("the merge differs from json-c's changes applied to the list one by one");
  if (!merged_value) return 0;
  const std::string& merged = *merged_value;
  if (!merged.empty() && merged.back() != ',')
    Property_Broken("the merge's value lacks its last comma");

  const std::vector<std::string_view> before = Elements(current);
  const std::set<std::string_view> listed(before.begin(), before.end());
  for (std::string_view address : Elements(merged))
    if (!listed.count(address) &&
        (!Is_Plain_Text(address) || address.find(',') != std::string_view::npos))
      Property_Broken("the merge added an address that is not plain text or holds a comma");

  // The order may change: an address enabled and then blocked again moves
  // to the end, behind addresses the first merge added after it.
  const std::optional<std::string> again_value = Parse_Blacklist(merged, changes);
  if (!again_value) Property_Broken("the same changes merged again are malformed");
  const std::string& again = *again_value;
  Check_Address_Set(merged, again);
  const std::vector<std::string_view> first = Elements(merged);
  const std::vector<std::string_view> second = Elements(again);
  if (std::set<std::string_view>(first.begin(), first.end()) !=
      std::set<std::string_view>(second.begin(), second.end()))
    Property_Broken("the same changes merged again change the addresses blocked");
  return 0;
}
