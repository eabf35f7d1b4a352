// Lookups in the NAS's INI-style configuration files.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/nas_files.h"
#include "platform/nas_system.h"

namespace {

// Newline is not listed because lines are already split on it; '\r' is, so CRLF files parse like
// LF ones.
bool Is_Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Strips blanks from both ends of text[begin, end); an all-blank range leaves begin at end and
// gives "".
std::string Trimmed(const std::string& text, size_t begin, size_t end) {
  while (begin < end && Is_Blank(text[begin])) ++begin;
  while (end > begin && Is_Blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Calls `visit` with the key and value of each entry of [section] in
// `content`, in order, until it returns true.
template <typename VISIT>
void Visit_Section(const std::string& content, const char* section, VISIT visit) {
  bool in_section = false;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    if (nl == std::string::npos) nl = content.size();
    std::string line = Trimmed(content, pos, nl);
    // After the last line nl equals the size, so pos goes one past it and the loop ends.
    pos = nl + 1;
    // A comment must start with '#' or ';' after trimming; a '#' later in a line stays part of the
    // value.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // A header without ']' or with another name leaves the section. "[Shares]" gives close 7 and
      // compares "Shares"; a repeated header enters the section again.
      in_section = close != std::string::npos && line.compare(1, close - 1, section) == 0;
      continue;
    }
    if (!in_section) continue;
    size_t eq = line.find('=');
    // Lines without '=' are skipped; the split is at the first '=', so a value may contain more of
    // them.
    if (eq == std::string::npos) continue;
    if (visit(Trimmed(line, 0, eq), Trimmed(line, eq + 1, line.size()))) return;
  }
}

}  // namespace

std::optional<std::string> Get_Conf_File_Value(const char* file, const char* section,
                                               const char* key) {
  const std::optional<std::string> read = Read_Whole_File(file);
  if (!read) return std::nullopt;
  std::optional<std::string> found;
  Visit_Section(*read, section, [&](std::string entry_key, std::string value) {
    // The first matching entry wins, because returning true stops the visit; later duplicates are
    // ignored.
    if (entry_key == key) found = std::move(value);
    return found.has_value();
  });
  return found;
}

std::vector<std::pair<std::string, std::string>> Get_Conf_File_Section(const char* file,
                                                                       const char* section) {
  std::vector<std::pair<std::string, std::string>> entries;
  const std::optional<std::string> read = Read_Whole_File(file);
  if (read) {
    Visit_Section(*read, section, [&](std::string key, std::string value) {
      entries.emplace_back(std::move(key), std::move(value));
      return false;
    });
  }
  return entries;
}

int Get_Conf_File_Int32_Value(const char* file, const char* section, const char* key,
                              int* value) {
  const std::optional<std::string> found = Get_Conf_File_Value(file, section, key);
  if (!found || found->empty()) return -1;
  const std::string& text = *found;
  char* end = nullptr;
  errno = 0;
  long long parsed = strtoll(text.c_str(), &end, 10);
  // The whole value must convert within int range; "12abc" and "3000000000" both fail.
  if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX) return -1;
  *value = static_cast<int>(parsed);
  return 0;
}
