// The `blacklist` parameter in the form the settings page sends, read
// without json-c: a JSON array of objects, each with an "ip" string and
// at most an "enable" of true or false besides. Such text means the same
// to json-c, which reads every other form; this one costs a few
// instructions a byte instead of a tree of objects.
#ifndef RENDERER_PLAIN_CHANGES_H_
#define RENDERER_PLAIN_CHANGES_H_

#include <string_view>
#include <vector>

// One change: the address, and true to allow it again, false to block it.
struct T_BLACKLIST_CHANGE {
  std::string_view m_svAddress;
  bool m_bEnable;
};

// True, with the changes in array order (views into `text`), when `text`
// is such an array: JSON white space around its tokens, each member once,
// an "ip" of printable ASCII without quote, backslash or comma, and a
// missing "enable" read as false as json-c reads it. False for any other
// text, well-formed or not, which is then json-c's to read and judge.
bool Parse_Plain_Changes(std::string_view text, std::vector<T_BLACKLIST_CHANGE>& changes);

#endif  // RENDERER_PLAIN_CHANGES_H_
