#include "renderer/blacklist_merge.h"

#include <json-c/json.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "renderer/blacklist.h"
#include "text/utf8.h"

namespace {

// One change: the address, and true to allow it again, false to block it.
struct T_BLACKLIST_CHANGE {
  std::string_view m_svAddress;
  bool m_bEnable;
};

// The `blacklist` text in the form the settings page sends, read without
// json-c: a JSON array of objects, each with an "ip" string and at most an
// "enable" of true or false besides; JSON white space around its tokens,
// each member once, an "ip" of printable ASCII without quote, backslash or
// comma, and a missing "enable" read as false as json-c reads it. Such
// text means the same to json-c, which reads every other form; this one
// costs a few instructions a byte instead of a tree of objects. Every
// reader of the cursor returns false at anything outside that form.
struct T_PLAIN_CURSOR {
  std::string_view m_svText;
  size_t m_nPos = 0;

  void Skip_Space() {
    while (m_nPos < m_svText.size()) {
      const char c = m_svText[m_nPos];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++m_nPos;
    }
  }

  // The next token is `c`: consumed, with the white space before it.
  bool Take(char c) {
    Skip_Space();
    if (m_nPos >= m_svText.size() || m_svText[m_nPos] != c) return false;
    ++m_nPos;
    return true;
  }

  bool Take_Word(std::string_view word) {
    Skip_Space();
    if (m_svText.substr(m_nPos, word.size()) != word) return false;
    m_nPos += word.size();
    return true;
  }

  // A string of printable ASCII other than quote, backslash and comma:
  // nothing to unescape, and nothing any check of an address refuses.
  bool Take_String(std::string_view& text) {
    if (!Take('"')) return false;
    const size_t start = m_nPos;
    for (; m_nPos < m_svText.size(); ++m_nPos) {
      const char c = m_svText[m_nPos];
      if (c == '"') break;
      if (c < 0x20 || c > 0x7E || c == '\\' || c == ',') return false;
    }
    if (m_nPos >= m_svText.size()) return false;
    text = m_svText.substr(start, m_nPos++ - start);
    return true;
  }

  bool Take_Change(T_BLACKLIST_CHANGE& change) {
    if (!Take('{')) return false;
    bool has_ip = false, has_enable = false;
    change.m_bEnable = false;
    do {
      std::string_view key;
      if (!Take_String(key) || !Take(':')) return false;
      if (key == "ip" && !has_ip) {
        has_ip = Take_String(change.m_svAddress);
        if (!has_ip) return false;
      } else if (key == "enable" && !has_enable) {
        has_enable = true;
        if (Take_Word("true"))
          change.m_bEnable = true;
        else if (!Take_Word("false"))
          return false;
      } else {
        return false;
      }
    } while (Take(','));
    return has_ip && Take('}');
  }

  // The whole text: one array of changes, white space around it.
  bool Take_Changes(std::vector<T_BLACKLIST_CHANGE>& changes) {
    if (!Take('[')) return false;
    if (!Take(']')) {
      do {
        T_BLACKLIST_CHANGE change;
        if (!Take_Change(change)) return false;
        changes.push_back(change);
      } while (Take(','));
      if (!Take(']')) return false;
    }
    Skip_Space();
    return m_nPos == m_svText.size();
  }
};


// The address of one change that json-c read, or null when the element
// has none usable. A line break in it would end up inside KVX.conf's
// one-line value, a comma would make it several blocked elements that no
// change can remove, and ill-formed UTF-8 or a control character (a NUL
// inside the JSON string included) is no address the page can show or
// send back.
json_object* Change_Address(json_object* change) {
  if (!json_object_is_type(change, json_type_object)) return nullptr;
  json_object* ip = nullptr;
  if (!json_object_object_get_ex(change, "ip", &ip) || !ip) return nullptr;
  const char* text = json_object_get_string(ip);
  const std::string_view address(text, json_object_is_type(ip, json_type_string)
                                           ? static_cast<size_t>(json_object_get_string_len(ip))
                                           : strlen(text));
  if (!Is_Plain_Text(address) || address.find(',') != std::string_view::npos) return nullptr;
  return ip;
}

typedef std::unique_ptr<json_object, int (*)(json_object*)> T_JSON_TREE;

// The changes of `blacklist` in array order, their addresses views into
// `blacklist` or into `tree`, which json-c fills for any text that is not
// in the page's plain form. False for malformed text.
bool Read_Changes(const std::string& blacklist, std::vector<T_BLACKLIST_CHANGE>& changes,
                  T_JSON_TREE& tree) {
  T_PLAIN_CURSOR cursor;
  cursor.m_svText = blacklist;
  if (cursor.Take_Changes(changes)) return true;
  changes.clear();
  tree.reset(json_tokener_parse(blacklist.c_str()));
  if (!tree || !json_object_is_type(tree.get(), json_type_array)) return false;
  const size_t count = json_object_array_length(tree.get());
  for (size_t i = 0; i < count; ++i)
    if (!Change_Address(json_object_array_get_idx(tree.get(), i))) return false;
  changes.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    json_object* change = json_object_array_get_idx(tree.get(), i);
    changes.push_back({json_object_get_string(Change_Address(change)),
                       json_object_get_boolean(json_object_object_get(change, "enable")) != 0});
  }
  return true;
}

// What the changes make of one address: whether it is listed, and its
// generation, which grows each time it is enabled and so drops all of its
// elements before that at once.
struct T_ADDRESS_STATE {
  bool m_bListed = false;
  unsigned m_nGeneration = 0;
};

// The changes' addresses are few (the request's), the current elements
// maybe millions: the table holds only the former.
struct T_HASH_ADDRESS {
  size_t operator()(std::string_view text) const { return static_cast<size_t>(Address_Hash(text)); }
};
typedef std::unordered_map<std::string_view, T_ADDRESS_STATE, T_HASH_ADDRESS> T_STATES;

}  // namespace

std::optional<std::string> Parse_Blacklist(const std::string& ip_filter,
                                           const std::string& blacklist) {
  std::vector<T_BLACKLIST_CHANGE> changes;
  T_JSON_TREE tree(nullptr, json_object_put);
  if (!Read_Changes(blacklist, changes, tree)) return std::nullopt;

  // A first pass over the current elements tells which of the changes'
  // addresses are listed; then the changes run on those states alone. An
  // element survives unless its address was enabled since; the addresses
  // blocked anew follow, each with the generation it joined in.
  T_STATES states;
  states.reserve(changes.size());
  for (const T_BLACKLIST_CHANGE& change : changes) states.try_emplace(change.m_svAddress);
  if (!states.empty()) {
    For_Each_Element(ip_filter, WITH_LAST_PIECE, [&states](std::string_view element) {
      const T_STATES::iterator it = states.find(element);
      if (it != states.end()) it->second.m_bListed = true;
    });
  }
  std::vector<std::pair<std::string_view, unsigned>> added;
  for (const T_BLACKLIST_CHANGE& change : changes) {
    T_ADDRESS_STATE& state = states[change.m_svAddress];
    if (change.m_bEnable && state.m_bListed) {
      state.m_bListed = false;
      ++state.m_nGeneration;
    } else if (!change.m_bEnable && !state.m_bListed) {
      state.m_bListed = true;
      added.emplace_back(change.m_svAddress, state.m_nGeneration);
    }
  }

  std::string value;
  size_t size = ip_filter.size() + 1;
  for (const auto& address : added) size += address.first.size() + 1;
  value.reserve(size);
  For_Each_Element(ip_filter, WITH_LAST_PIECE, [&states, &value](std::string_view element) {
    const T_STATES::const_iterator it = states.empty() ? states.end() : states.find(element);
    if (it == states.end() || it->second.m_nGeneration == 0) Append_Written(value, element);
  });
  for (const auto& address : added)
    if (states[address.first].m_nGeneration == address.second) Append_Written(value, address.first);
  return value;
}
