#include "text/utf8.h"

const char UTF8_REPLACEMENT[] = "\xEF\xBF\xBD";

size_t Utf8_Sequence_Length(const char* text, size_t size, size_t* bad) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  if (bad) *bad = 1;
  const unsigned lead = p[0];
  if (lead < 0x80) return 1;
  size_t length;
  // The range the second byte must fall in; the others are 0x80 to 0xBF.
  unsigned low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= size) return 0;
    const unsigned byte = p[i];
    const bool fits = i == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xBF;
    if (!fits) return 0;
    if (bad) *bad = i + 1;
  }
  return length;
}

bool Is_Valid_Utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8_Sequence_Length(text.data() + pos, text.size() - pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

bool Is_Plain_Text(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return Is_Valid_Utf8(text);
}

std::string Repaired_Utf8(const std::string& text) {
  if (Is_Valid_Utf8(text)) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t pos = 0; pos < text.size();) {
    size_t bad = 1;
    const size_t length = Utf8_Sequence_Length(text.data() + pos, text.size() - pos, &bad);
    if (length > 0) {
      out.append(text, pos, length);
      pos += length;
    } else {
      out += UTF8_REPLACEMENT;
      pos += bad;
    }
  }
  return out;
}
