#include "platform/ini_file.h"

#include <map>
#include <unordered_map>
#include <utility>

#include "platform/nas_files.h"

namespace {

// What an INI lookup trims around a key and a value: blanks, tabs
// and the CR of a CRLF line end, not every C space (text/text_codec.h's
// Without_C_Spaces), so a value that ends in a form feed keeps it.
bool Is_Line_Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Without_Line_Blanks(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && Is_Line_Blank(text[begin])) ++begin;
  while (end > begin && Is_Line_Blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Calls `visit` with the key and value of each entry of [section] in
// `content`, in order, until it returns true.
template <typename VISIT>
void Visit_Section(std::string_view content, std::string_view section, VISIT visit) {
  bool in_section = false;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    if (nl == std::string_view::npos) nl = content.size();
    const std::string_view line = Without_Line_Blanks(content.substr(pos, nl - pos));
    pos = nl + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      in_section = close != std::string_view::npos && line.substr(1, close - 1) == section;
      continue;
    }
    if (!in_section) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (visit(Without_Line_Blanks(line.substr(0, eq)), Without_Line_Blanks(line.substr(eq + 1)))) return;
  }
}

// A section's keys, each with its first value: views into the file read.
typedef std::unordered_map<std::string_view, std::string_view> T_SECTION_INDEX;

struct T_READ_FILE {
  std::optional<std::string> m_strContent;  // nothing: it could not be read
  std::map<std::string, T_SECTION_INDEX, std::less<>> m_mSections;
};

}  // namespace

struct T_CONF_FILE_MEMO::T_FILES {
  std::map<std::string, T_READ_FILE> m_mByPath;  // by the path under the system root
};

namespace {

// The files of the memo that lives, if any.
T_CONF_FILE_MEMO::T_FILES*& Memo_Files() {
  static T_CONF_FILE_MEMO::T_FILES* s_pFiles = nullptr;
  return s_pFiles;
}

// The file as the memo holds it, read at its first lookup; null without a
// memo.
T_READ_FILE* Memo_File(const char* file) {
  if (!Memo_Files()) return nullptr;
  const auto [it, added] = Memo_Files()->m_mByPath.try_emplace(Nas_Path(file));
  if (added) it->second.m_strContent = Read_Whole_File(file);
  return &it->second;
}

}  // namespace

T_CONF_FILE_MEMO::T_CONF_FILE_MEMO() {
  if (Memo_Files()) return;
  m_pFiles.reset(new T_FILES);
  Memo_Files() = m_pFiles.get();
}

T_CONF_FILE_MEMO::~T_CONF_FILE_MEMO() {
  if (m_pFiles) Memo_Files() = nullptr;
}

std::optional<std::string> Get_Conf_File_Value(const char* file, const char* section,
                                               const char* key) {
  if (T_READ_FILE* memo = Memo_File(file)) {
    if (!memo->m_strContent) return std::nullopt;
    auto it = memo->m_mSections.find(std::string_view(section));
    if (it == memo->m_mSections.end()) {
      it = memo->m_mSections.try_emplace(section).first;
      T_SECTION_INDEX& index = it->second;
      Visit_Section(*memo->m_strContent, section,
                    [&index](std::string_view entry_key, std::string_view value) {
                      index.try_emplace(entry_key, value);
                      return false;
                    });
    }
    const auto found = it->second.find(key);
    if (found == it->second.end()) return std::nullopt;
    return std::string(found->second);
  }
  const std::optional<std::string> read = Read_Whole_File(file);
  if (!read) return std::nullopt;
  std::optional<std::string> found;
  Visit_Section(*read, section, [&](std::string_view entry_key, std::string_view value) {
    if (entry_key == key) found = std::string(value);
    return found.has_value();
  });
  return found;
}

bool Visit_Conf_File_Section(const char* file, const char* section,
                             const std::function<void(std::string_view, std::string_view)>& visit) {
  std::optional<std::string> read;
  const std::optional<std::string>* content = &read;
  if (const T_READ_FILE* memo = Memo_File(file))
    content = &memo->m_strContent;
  else
    read = Read_Whole_File(file);
  if (!*content) return false;
  Visit_Section(**content, section, [&visit](std::string_view key, std::string_view value) {
    visit(key, value);
    return false;
  });
  return true;
}
