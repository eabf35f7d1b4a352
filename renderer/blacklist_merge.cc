#include "renderer/blacklist_merge.h"

#include <json-c/json.h>

#include <cctype>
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

// Whether the address of a change can be stored: a line break in it
// would end up inside KVX.conf's one-line value, a comma would make it
// several blocked elements that no change can remove, and ill-formed UTF-8
// or a control character (a NUL inside the JSON string included) is no
// address the page can show or send back.
bool Is_Usable_Address(std::string_view address) {
  return Is_Plain_Text(address) && address.find(',') == std::string_view::npos;
}

// What a reading of the `blacklist` text without json-c comes to.
enum T_READ {
  READ,        // the changes, as json-c would give them
  MALFORMED,   // 5301, as json-c's reading would come to as well
  FOR_JSON_C,  // a form this reader does not take: json-c's to read
};

// The `blacklist` text read without json-c, so that a request of a MiB
// costs no tree of objects (json-c's takes some hundred times the text):
// plain JSON as json-c reads it, with the changes' members taken as
// json-c's getters give them. It takes the page's form and what scripts
// send: white space, any members beside "ip" and "enable" (their values
// of any plain JSON form, skipped), escapes in strings, a comma after the
// last change. Whatever is less common (comments, single quotes, NaN,
// deep nesting, escapes in keys or of surrogates, numbers beyond the
// common forms, an "enable" other than true, false or null, an "ip" other
// than a string, a whole number, true or false, text after the array) is
// left to json-c. Every reader returns false at anything outside the form.
class T_CHANGES_READER {
 public:
  // Decoded strings go to `decoded`, which the changes' addresses may view.
  T_CHANGES_READER(std::string_view text, std::string& decoded)
      : m_svText(text), m_strDecoded(decoded) {}

  T_READ Read(std::vector<T_BLACKLIST_CHANGE>& changes) {
    if (!Take('[')) return FOR_JSON_C;
    if (!Take(']')) {
      do {
        Skip_Space();
        if (At(']')) break;  // json-c takes a comma after the last value
        T_BLACKLIST_CHANGE change;
        bool usable = false;
        if (!Take_Change(change, usable)) return FOR_JSON_C;
        // json-c would read the element as it stands, with no usable
        // address: malformed, whatever follows.
        if (!usable) return MALFORMED;
        changes.push_back(change);
      } while (Take(','));
      if (!Take(']')) return FOR_JSON_C;
    }
    Skip_Space();
    return m_nPos == m_svText.size() ? READ : FOR_JSON_C;
  }

 private:
  // Containers nested in a skipped value, well within json-c's depth.
  static const int kMaxSkippedDepth = 8;
  // Digits of a number: a whole number json-c keeps as it is written.
  static const size_t kMaxDigits = 15;

  bool At(char c) const { return m_nPos < m_svText.size() && m_svText[m_nPos] == c; }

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
    if (!At(c)) return false;
    ++m_nPos;
    return true;
  }

  // A literal, not followed by a letter or digit.
  bool Take_Word(std::string_view word) {
    Skip_Space();
    if (m_svText.compare(m_nPos, word.size(), word) != 0) return false;
    const size_t end = m_nPos + word.size();
    if (end < m_svText.size()) {
      const char next = m_svText[end];
      if ((next >= '0' && next <= '9') || ((next | 0x20) >= 'a' && (next | 0x20) <= 'z'))
        return false;
    }
    m_nPos = end;
    return true;
  }

  // A number of JSON's grammar, with at most kMaxDigits digits before an
  // exponent of at most two digits; `whole` tells that it is an integer
  // written as json-c writes it back (no sign on zero).
  bool Take_Number(std::string_view& text, bool& whole) {
    Skip_Space();
    const size_t start = m_nPos;
    auto digits = [this]() {
      const size_t from = m_nPos;
      while (m_nPos < m_svText.size() && isdigit(static_cast<unsigned char>(m_svText[m_nPos])))
        ++m_nPos;
      return m_nPos - from;
    };
    const bool negative = At('-');
    if (negative) ++m_nPos;
    const size_t first = m_nPos;
    const size_t integer = digits();
    if (integer == 0 || (integer > 1 && m_svText[first] == '0')) return false;
    size_t count = integer;
    whole = !(negative && integer == 1 && m_svText[first] == '0');
    if (At('.')) {
      ++m_nPos;
      const size_t fraction = digits();
      if (fraction == 0) return false;
      count += fraction;
      whole = false;
    }
    if (At('e') || At('E')) {
      ++m_nPos;
      if (At('+') || At('-')) ++m_nPos;
      const size_t exponent = digits();
      if (exponent == 0 || exponent > 2) return false;
      whole = false;
    }
    if (count > kMaxDigits) return false;
    text = m_svText.substr(start, m_nPos - start);
    return true;
  }

  // A string; `text` is its content as json-c decodes it: a view into the
  // text when it holds no escape, else into m_strDecoded. `plain` tells
  // that it is printable ASCII without escape or comma, which any address
  // may be; `escaped` that it holds an escape. Raw control characters, and
  // escapes of surrogates (whose pairs json-c joins), are json-c's to
  // judge.
  bool Take_String(std::string_view& text, bool& plain, bool& escaped) {
    if (!Take('"')) return false;
    const size_t start = m_nPos;
    escaped = false;
    plain = true;
    for (;; ++m_nPos) {
      if (m_nPos >= m_svText.size()) return false;
      const unsigned char c = m_svText[m_nPos];
      if (c < 0x20) return false;
      if (c == '"') break;
      if (c > 0x7E || c == ',') plain = false;
      if (c == '\\') {
        escaped = true;
        plain = false;
        ++m_nPos;
      }
    }
    const std::string_view raw = m_svText.substr(start, m_nPos++ - start);
    if (!escaped) {
      text = raw;
      return true;
    }
    // Decoded text is never longer than it is written: room for all of it
    // at once keeps the views into it valid.
    if (m_strDecoded.capacity() < m_svText.size()) m_strDecoded.reserve(m_svText.size());
    const size_t begin = m_strDecoded.size();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\') {
        m_strDecoded.push_back(raw[i]);
        continue;
      }
      if (++i >= raw.size()) return false;
      const char* const kEscapes = "\"\"\\\\//b\bf\fn\nr\rt\t";
      const char* escape = raw[i] ? strchr(kEscapes, raw[i]) : nullptr;
      if (raw[i] != 'u') {
        if (!escape || (escape - kEscapes) % 2 != 0) return false;
        m_strDecoded.push_back(escape[1]);
        continue;
      }
      unsigned code = 0;
      for (int k = 1; k <= 4; ++k) {
        const char h = i + k < raw.size() ? raw[i + k] : 0;
        if (!isxdigit(static_cast<unsigned char>(h))) return false;
        code = code * 16 +
               (isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
      }
      i += 4;
      if (code >= 0xD800 && code <= 0xDFFF) return false;
      if (code < 0x80) {
        m_strDecoded.push_back(static_cast<char>(code));
      } else if (code < 0x800) {
        m_strDecoded.push_back(static_cast<char>(0xC0 | code >> 6));
        m_strDecoded.push_back(static_cast<char>(0x80 | (code & 0x3F)));
      } else {
        m_strDecoded.push_back(static_cast<char>(0xE0 | code >> 12));
        m_strDecoded.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        m_strDecoded.push_back(static_cast<char>(0x80 | (code & 0x3F)));
      }
    }
    text = std::string_view(m_strDecoded).substr(begin);
    return true;
  }

  // A key: a string without escapes, which json-c would have to decode.
  bool Take_Key(std::string_view& key) {
    bool plain, escaped;
    return Take_String(key, plain, escaped) && !escaped;
  }

  // Any value, skipped.
  bool Skip_Value(int depth) {
    if (depth > kMaxSkippedDepth) return false;
    std::string_view text;
    bool whole;
    if (Take('{')) {
      if (Take('}')) return true;
      do {
        if (!Take_Key(text) || !Take(':') || !Skip_Value(depth + 1)) return false;
      } while (Take(','));
      return Take('}');
    }
    if (Take('[')) {
      if (Take(']')) return true;
      do {
        if (!Skip_Value(depth + 1)) return false;
      } while (Take(','));
      return Take(']');
    }
    Skip_Space();
    bool plain, escaped;
    if (At('"')) return Take_String(text, plain, escaped);
    return Take_Word("true") || Take_Word("false") || Take_Word("null") ||
           Take_Number(text, whole);
  }

  // The address as json_object_get_string gives it; `usable` tells that
  // it is one Is_Usable_Address lets pass, found without its check where
  // it is plain ASCII, false for a null one. A value of another kind is
  // json-c's.
  bool Take_Address(std::string_view& address, bool& usable) {
    Skip_Space();
    bool whole = false, plain = false, escaped = false;
    if (At('"')) {
      if (!Take_String(address, plain, escaped)) return false;
      usable = plain || Is_Usable_Address(address);
      return true;
    }
    usable = true;
    for (const char* word : {"true", "false"}) {
      if (Take_Word(word)) {
        address = word;
        return true;
      }
    }
    if (Take_Word("null")) {
      usable = false;
      return true;
    }
    return Take_Number(address, whole) && whole;
  }

  // "enable" as json_object_get_boolean gives it, a null one false.
  bool Take_Enable(bool& enable) {
    enable = Take_Word("true");
    return enable || Take_Word("false") || Take_Word("null");
  }

  // One element: an object whose last "ip" and "enable" count, as json-c
  // keeps the last member of a name. `usable` tells that it has an address
  // that a check of Change_Address's would let pass.
  bool Take_Change(T_BLACKLIST_CHANGE& change, bool& usable) {
    change.m_bEnable = false;
    usable = false;
    if (!Take('{')) {
      // Any other value is no change: malformed, once it is read whole.
      return Skip_Value(1);
    }
    bool has_ip = false, ip_usable = false;
    if (!Take('}')) {
      do {
        std::string_view key;
        if (!Take_Key(key) || !Take(':')) return false;
        if (key == "ip") {
          if (!Take_Address(change.m_svAddress, ip_usable)) return false;
          has_ip = true;
        } else if (key == "enable") {
          if (!Take_Enable(change.m_bEnable)) return false;
        } else if (!Skip_Value(2)) {
          return false;
        }
      } while (Take(','));
      if (!Take('}')) return false;
    }
    usable = has_ip && ip_usable;
    return true;
  }

  std::string_view m_svText;
  size_t m_nPos = 0;
  std::string& m_strDecoded;  // the decoded strings, one after another
};

// The address of one change that json-c read, or null when the element
// has none usable.
json_object* Change_Address(json_object* change) {
  if (!json_object_is_type(change, json_type_object)) return nullptr;
  json_object* ip = nullptr;
  if (!json_object_object_get_ex(change, "ip", &ip) || !ip) return nullptr;
  const char* text = json_object_get_string(ip);
  const std::string_view address(text, json_object_is_type(ip, json_type_string)
                                           ? static_cast<size_t>(json_object_get_string_len(ip))
                                           : strlen(text));
  return Is_Usable_Address(address) ? ip : nullptr;
}

typedef std::unique_ptr<json_object, int (*)(json_object*)> T_JSON_TREE;

// The longest text json-c is given: its tree takes up to some hundred
// times the text (110 MB for a MiB of {"ip":0}), which only this much
// keeps within the memory the rule leaves a request beside its files.
const size_t kMaxJsonCText = size_t(64) << 10;

// The changes of `blacklist` in array order, their addresses views into
// `blacklist`, into `decoded` or into `tree`, which json-c fills for a
// text that the reader above leaves to it. False for malformed text, and
// for such a text longer than kMaxJsonCText.
bool Read_Changes(const std::string& blacklist, std::vector<T_BLACKLIST_CHANGE>& changes,
                  std::string& decoded, T_JSON_TREE& tree) {
  // json-c reads the text up to its first NUL.
  const std::string_view text(blacklist.c_str());
  switch (T_CHANGES_READER(text, decoded).Read(changes)) {
    case READ:
      return true;
    case MALFORMED:
      return false;
    case FOR_JSON_C:
      break;
  }
  changes.clear();
  if (text.size() > kMaxJsonCText) return false;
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
  std::string decoded;
  T_JSON_TREE tree(nullptr, json_object_put);
  if (!Read_Changes(blacklist, changes, decoded, tree)) return std::nullopt;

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
