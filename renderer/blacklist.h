// The blacklist: KVX.conf's `ip_filter`, the renderer addresses that are
// not enabled. Its two readings, its written form, the set of the
// addresses it blocks, and "getblacklist", which lists them. (The merge of
// the page's changes into it is renderer/blacklist_merge.h.)
//
// Written, every address is followed by a comma ("A,B,"), so both readings
// agree on every value this program writes. They part only on a value whose
// last address lacks its comma ("A,B", edited by hand): the device list
// takes only comma-ended elements and so shows B as allowed, while the
// merge keeps B, so that the next change writes it back as "A,B," instead
// of dropping an address the user never enabled.
//
// A blacklist may hold millions of addresses (a value of tens of MB), so
// nothing here copies its elements into a list: they are read one at a
// time as views into the value, and the set of them costs at most the
// value's own size.
#ifndef RENDERER_BLACKLIST_H_
#define RENDERER_BLACKLIST_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nas/cgi_agent.h"
#include "response/status.h"

// Which elements of the value a reading takes.
enum T_READING {
  COMMA_ENDED,      // the device list's: only the elements a comma ends
  WITH_LAST_PIECE,  // the merge's: also a last piece without its comma
};

// Calls `each` with every element of `value` that `reading` takes, in
// order, empty ones included, as views into `value`: cut at every comma, a
// final comma adds no element.
template <typename F>
void For_Each_Element(std::string_view value, T_READING reading, F each) {
  size_t pos = 0;
  for (size_t comma; (comma = value.find(',', pos)) != std::string_view::npos; pos = comma + 1)
    each(value.substr(pos, comma - pos));
  if (reading == WITH_LAST_PIECE && pos < value.size()) each(value.substr(pos));
}

// The written form: `address` followed by its comma, appended to `value`.
inline void Append_Written(std::string& value, std::string_view address) {
  value.append(address).push_back(',');
}

// A hash of a text read eight bytes at a time, for the sets of addresses:
// it needs no more than an even spread.
uint64_t Address_Hash(std::string_view text);

// A set of distinct elements of one `ip_filter` value, held as their
// places in it: a table of four bytes a slot, about one slot for every
// four bytes of the value, and a bitmap for the texts of at most three
// bytes, which may be too many for the table. So it never costs more than
// the value's size and 2 MiB, and each step costs a hash of the text.
// REQUIRES: the value outlives the set, and is shorter than 4 GiB.
class T_ADDRESS_SET {
 public:
  explicit T_ADDRESS_SET(std::string_view value);

  // Adds `element`, true when it was not in yet. REQUIRES: `element` is a
  // view into the value that a comma ends there (as COMMA_ENDED gives it).
  bool Insert(std::string_view element);

  // Whether the set holds a text equal to `text`, byte for byte.
  bool Contains(std::string_view text) const;

 private:
  // Where the bit of a text of at most three bytes lies in m_vShort.
  static size_t Short_Bit(std::string_view text);
  // The slot that holds `text`, or the empty one where it would go, with
  // the bits of its hash that a slot keeps.
  size_t Find_Slot(std::string_view text, uint32_t& tag) const;

  std::string_view m_svValue;
  // A slot's bits under the mask: its element's place in the value plus
  // one; above it: bits of the element's hash, which spare most compares.
  uint32_t m_nPlaceMask;
  std::vector<uint32_t> m_vSlots;  // 0: empty
  std::vector<uint64_t> m_vShort;  // grown at the first short text
};

// Handler of "getblacklist": { "success": true, "blocked": [ "A", "B" ] },
// the addresses that "getlist" marks not enabled (the comma-ended elements
// of `ip_filter`), each once, in stored order, the empty element left out.
// The configuration is read as for "getlist", with its 5006 answer.
T_STATUS Get_Blacklist(O_APP_CGI_AGENT& agent);

#endif  // RENDERER_BLACKLIST_H_
