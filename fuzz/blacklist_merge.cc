// The merge of the settings page's blacklist changes into `ip_filter`.
// Input: the current value, then the `blacklist` text, separated by a
// FUZZ_PART_SEPARATOR line. Malformed changes give no value (5301);
// a merge that returns gives the written form, adds only plain addresses
// without commas, and blocks no other addresses when the same changes
// come again.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "renderer/blacklist.h"
#include "renderer/ip_filter.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Use_Fuzz_Nas();
  const std::vector<std::string> parts = Input_Parts(data, size, 2);
  const std::string& current = parts[0];
  const std::string& changes = parts[1];

  const std::optional<std::string> merged_value = Parse_Blacklist(current, changes);
  if (!merged_value) return 0;
  const std::string& merged = *merged_value;
  if (!merged.empty() && merged.back() != ',') Property_Broken("the merge's value lacks its last comma");

  const std::vector<std::string_view> before = Ip_Filter_Elements(current);
  const std::set<std::string_view> listed(before.begin(), before.end());
  for (std::string_view address : Ip_Filter_Elements(merged))
    if (!listed.count(address) && (!Is_Plain_Text(address) || address.find(',') != std::string_view::npos))
      Property_Broken("the merge added an address that is not plain text or holds a comma");

  // The order may change: an address enabled and then blocked again moves
  // to the end, behind addresses the first merge added after it.
  const std::optional<std::string> again_value = Parse_Blacklist(merged, changes);
  if (!again_value) Property_Broken("the same changes merged again are malformed");
  const std::string& again = *again_value;
  const std::vector<std::string_view> first = Ip_Filter_Elements(merged);
  const std::vector<std::string_view> second = Ip_Filter_Elements(again);
  if (std::set<std::string_view>(first.begin(), first.end()) !=
      std::set<std::string_view>(second.begin(), second.end()))
    Property_Broken("the same changes merged again change the addresses blocked");
  return 0;
}
