/*
 * Checks and repairs UTF-8 one sequence at a time, with Utf8_Sequence_Length as the only judge of
 * well-formedness. Is_Valid_Utf8 walks a text with it, and Is_Plain_Text adds a byte scan for
 * controls. Is_Plain_Shown_Text walks the text again to refuse a few formatting sequences, and
 * Repaired_Utf8 uses the bad count to decide how many bytes each replacement covers.
 */
#include "text/utf8.h"

#include "text/require.h"

// Appended with +=, so only the bytes before the terminating NUL go out.
const char UTF8_REPLACEMENT[] = "\xEF\xBF\xBD";

size_t Utf8_Sequence_Length(const char* text, size_t size, size_t* bad) {
  REQUIRE(size > 0);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  // Until a following byte fits, a failure replaces only the lead.
  if (bad) *bad = 1;
  const unsigned lead = p[0];
  if (lead < 0x80) return 1;
  size_t length;
  // The range the second byte must fall in; the others are 0x80 to 0xBF.
  unsigned low = 0x80, high = 0xBF;
  // C0 and C1 can only start overlong two-byte forms, so they fall to the final branch together
  // with the 80 to BF continuation bytes and F5 upward.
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
  // *bad becomes i + 1 after each fitting byte, so on failure it counts the lead and every byte
  // that fit: E6 97 then 'x' returns 0 with *bad = 2.
  for (size_t i = 1; i < length; ++i) {
    // Text that ends inside a sequence is ill-formed, with *bad covering the bytes that were
    // there.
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
  // Every control character is a single byte below 0x80, and well-formed multi-byte sequences hold
  // only bytes of 0x80 and up, so this byte scan finds them all; the validity check covers the
  // rest.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return Is_Valid_Utf8(text);
}

namespace {

// Whether the well-formed sequence of `length` bytes at `p` is one that
// Is_Plain_Shown_Text refuses.
bool Is_Hidden_Format(const unsigned char* p, size_t length) {
  // Called with lengths 1 to 4 from well-formed text; lengths 1 and 4 never match.
  if (length == 2) return p[0] == 0xC2 && p[1] <= 0x9F;  // U+0080 to U+009F
  if (length != 3) return false;
  if (p[0] == 0xE2 && p[1] == 0x80) return p[2] >= 0xA8 && p[2] <= 0xAE;  // U+2028 to U+202E
  if (p[0] == 0xE2 && p[1] == 0x81) return p[2] >= 0xA6 && p[2] <= 0xA9;  // U+2066 to U+2069
  return p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;                    // U+FEFF
}

}  // namespace

bool Is_Plain_Shown_Text(std::string_view text) {
  // This check must come first: on ill-formed text Utf8_Sequence_Length returns 0, and the loop
  // below would then never advance.
  if (!Is_Plain_Text(text)) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8_Sequence_Length(text.data() + pos, text.size() - pos);
    if (Is_Hidden_Format(p + pos, length)) return false;
    pos += length;
  }
  return true;
}

std::string Repaired_Utf8(const std::string& text) {
  // Well-formed text is returned as a copy without a second walk.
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
      // bad is at least 1, so the loop always advances.
      pos += bad;
    }
  }
  return out;
}
