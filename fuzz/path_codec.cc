// The escape codec of the stored folder paths. Whatever the text, nothing
// may read past its end. Well-formed UTF-8 without backslashes comes back
// from the escape form unchanged; a stored path is pure ASCII without
// commas or line breaks and survives the reader's trim; and every path
// that "set" takes (plain text that does not itself hold "&comma;") has a
// stored form that holds no comma, NUL or line break and reads back as the
// same path.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "text/text_codec.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::string decoded = text;
  UTF8_From_UTF16BE(decoded);
  Unescape_Path(text);

  std::string escaped = text;
  UTF16BE_From_UTF8(escaped);
  // The escape form alone leaves backslashes as they are, which the
  // decoder then reads as escapes: only the stored form doubles them.
  if (Is_Valid_Utf8(text) && text.find('\\') == std::string::npos &&
      UTF8_From_UTF16BE(escaped) != text)
    Property_Broken("well-formed UTF-8 without backslashes does not come back from its escape form");

  const std::string stored = Escape_Path(text);
  for (unsigned char c : stored)
    if (c >= 0x80 || c == ',' || c == '\r' || c == '\n')
      Property_Broken("a stored path holds a byte beyond ASCII, a comma or a line break");
  std::string trimmed = stored;
  if (Trim(trimmed) != stored) Property_Broken("the reader's trim changes a stored path");

  const bool taken = Is_Plain_Text(text) && text.find("&comma;") == std::string::npos;
  if (taken && !Is_Storable_Path(text)) Property_Broken("a path that set takes cannot be stored");
  if (Is_Storable_Path(text) &&
      (stored.find_first_of(std::string(",\r\n\0", 4)) != std::string::npos ||
       Unescape_Path(stored) != text))
    Property_Broken("a storable path does not read back as itself");
  return 0;
}
