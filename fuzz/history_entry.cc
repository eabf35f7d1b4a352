// The reader of the history's entries. Input: an entry's text, tried as it
// is and with the end line that makes its checksum right added (so the
// lines before it are reached however they are mutated). Whatever the
// bytes, the parse must not fault; an entry it reads names a copy exactly
// for each file it keeps, and one that names its copies as this version
// does is written back as text that reads as the same entry.
#include <cstdint>
#include <string>

#include "conf/history.h"
#include "conf/history_checksum.h"
#include "fuzz/fuzz_support.h"

namespace {

bool Same_Entry(const T_HISTORY_ENTRY& one, const T_HISTORY_ENTRY& other) {
  if (one.m_nTime != other.m_nTime || one.m_nWhat != other.m_nWhat || one.m_nOf != other.m_nOf)
    return false;
  for (size_t i = 0; i < CONF_FILE_COUNT; ++i)
    if (one.m_abPresent[i] != other.m_abPresent[i] || one.m_abNotKept[i] != other.m_abNotKept[i] ||
        one.m_astrCopy[i] != other.m_astrCopy[i] || one.m_anSize[i] != other.m_anSize[i])
      return false;
  return true;
}

void Try(const std::string& text) {
  T_HISTORY_ENTRY entry;
  if (!Parse_History_Entry(text, entry)) return;
  if (entry.m_nBytes != text.size()) Property_Broken("the entry's size is not its text's");
  bool current = true;
  for (size_t i = 0; i < CONF_FILE_COUNT; ++i) {
    if (entry.m_abPresent[i] == entry.m_astrCopy[i].empty() ||
        (entry.m_abPresent[i] && entry.m_abNotKept[i]))
      Property_Broken("a copy named for a file not kept, or none for one kept");
    current = current && (!entry.m_abPresent[i] || entry.m_astrCopy[i].rfind("sum1-", 0) == 0);
  }
  if (!current) return;
  T_HISTORY_ENTRY again;
  if (!Parse_History_Entry(History_Entry_Text(entry), again) || !Same_Entry(entry, again))
    Property_Broken("an entry written back does not read as itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Try(text);
  Try(text + "end " + History_Checksum_1(text) + "\n");
  return 0;
}
