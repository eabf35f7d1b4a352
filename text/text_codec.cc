#include "text/text_codec.h"

#include "text/require.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// A byte of the text, or 0 past its end: hand-edited files may end inside
// a sequence or an escape, and nothing may be read beyond the text.
unsigned Byte_At(std::string_view text, size_t pos) {
  return pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
}

void Append_Escape(std::string& out, uint32_t unit) {
  char buf[8];
  snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(unit & 0xFFFF));
  out += buf;
}

unsigned Hex_Digit(unsigned c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

uint32_t Hex_Unit(std::string_view text, size_t pos) {
  uint32_t unit = 0;
  for (size_t i = 0; i < 4; ++i) unit = (unit << 4) | Hex_Digit(Byte_At(text, pos + i));
  return unit;
}

// The six-byte UTF-8 of RFC 2279, so that every value the encoder can read
// has a form to come back as.
void Append_Utf8(std::string& out, uint32_t v) {
  unsigned lead, tail;
  if (v <= 0x7F) {
    out += static_cast<char>(v);
    return;
  } else if (v <= 0x7FF) {
    lead = 0xC0 + (v >> 6), tail = 1;
  } else if (v <= 0xFFFF) {
    lead = 0xE0 + (v >> 12), tail = 2;
  } else if (v <= 0x1FFFFF) {
    lead = 0xF0 + (v >> 18), tail = 3;
  } else if (v <= 0x3FFFFFF) {
    lead = 0xF8 + (v >> 24), tail = 4;
  } else {
    lead = 0xFC + ((v >> 30) & 0x01), tail = 5;
  }
  out += static_cast<char>(lead);
  for (unsigned k = tail; k-- > 0;) out += static_cast<char>(0x80 + ((v >> (6 * k)) & 0x3F));
}

// Appends the decoded form of `text`; the runs between backslashes are
// copied whole.
void Append_Decoded(std::string& out, std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t backslash = std::min(text.find('\\', pos), text.size());
    out.append(text, pos, backslash - pos);
    pos = backslash;
    if (pos == text.size()) break;
    if (pos + 1 >= text.size()) break;  // a lone final backslash escapes nothing
    if (text[pos + 1] != 'u') {
      out += text[pos + 1];
      pos += 2;
      continue;
    }
    uint32_t v = Hex_Unit(text, pos + 2);
    pos += 6;
    if (v >= 0xD800 && v <= 0xDFFF) {
      const uint32_t second = Hex_Unit(text, pos + 2);
      pos += 6;
      v = 0x10000 + ((v & 0x3FF) << 10) + (second & 0x3FF);
    }
    Append_Utf8(out, v);
  }
}

// The encoder keeps ASCII as it is, but the stored form cannot: a line
// break anywhere would split the one-line folders value, and white space at
// either end would be trimmed away when read. Nor can it keep a comma: the
// path's own are "&comma;" by now, so a comma here is one the encoder read
// from an overlong form of ill-formed UTF-8 (C0 AC), and it would split the
// folders value and pair every later folder with the wrong path. As escapes
// they read back as those characters.
std::string Escape_Unsafe_Ascii(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && Is_C_Space(text[begin])) ++begin;
  while (end > begin && Is_C_Space(text[end - 1])) --end;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r' || c == ',' || i < begin || i >= end)
      Append_Escape(out, static_cast<unsigned char>(c));
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string& Replace(std::string& text, const std::string& from, const std::string& to) {
  REQUIRE(!from.empty());
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  if (pos == 0) return text;
  out.append(text, pos, std::string::npos);
  text.swap(out);
  return text;
}

std::string& Trim(std::string& text) {
  const std::string_view kept = Without_C_Spaces(text);
  const size_t begin = kept.data() - text.data();
  text.erase(begin + kept.size());
  text.erase(0, begin);
  return text;
}

std::string& UTF16BE_From_UTF8(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const uint32_t lead = Byte_At(text, pos);
    auto b = [&](size_t k) -> uint32_t { return Byte_At(text, pos + k) & 0x3F; };
    uint32_t v;
    size_t len;
    if (lead >= 0xFC) {
      v = ((lead & 0x01) << 30) + (b(1) << 24) + (b(2) << 18) + (b(3) << 12) + (b(4) << 6) + b(5);
      len = 6;
    } else if (lead >= 0xF8) {
      v = ((lead & 0x03) << 24) + (b(1) << 18) + (b(2) << 12) + (b(3) << 6) + b(4);
      len = 5;
    } else if (lead >= 0xF0) {
      v = ((lead & 0x07) << 18) + (b(1) << 12) + (b(2) << 6) + b(3);
      len = 4;
    } else if (lead >= 0xE0) {
      v = ((lead & 0x0F) << 12) + (b(1) << 6) + b(2);
      len = 3;
    } else if (lead >= 0xC0) {
      v = ((lead & 0x1F) << 6) + b(1);
      len = 2;
    } else {
      v = lead;
      len = 1;
    }
    pos += len;

    if (v <= 0x7F) {
      out += static_cast<char>(v);
    } else if (v <= 0xFFFF) {
      Append_Escape(out, v);
    } else {
      const uint32_t w = v - 0x10000;
      Append_Escape(out, 0xD800 + ((w >> 10) & 0x3FF));
      Append_Escape(out, 0xDC00 + (w & 0x3FF));
    }
  }
  text.swap(out);
  return text;
}

std::string& UTF8_From_UTF16BE(std::string& text) {
  std::string out;
  out.reserve(text.size());
  Append_Decoded(out, text);
  text.swap(out);
  return text;
}

std::string Escape_Path(std::string path) {
  Replace(path, ",", "&comma;");
  Replace(path, "\\", "\\\\");
  UTF16BE_From_UTF8(path);
  return Escape_Unsafe_Ascii(path);
}

std::string Unescape_Path(std::string_view stored) {
  std::string path;
  path.reserve(stored.size());
  if (stored.find('&') == std::string_view::npos) {
    Append_Decoded(path, stored);
  } else {
    std::string replaced(stored);
    Append_Decoded(path, Replace(replaced, "&comma;", ","));
  }
  return path;
}

std::string_view Unescaped_View(std::string_view stored, std::string& scratch) {
  if (stored.find('\\') == std::string_view::npos && stored.find('&') == std::string_view::npos)
    return stored;
  scratch = Unescape_Path(stored);
  return scratch;
}

bool Is_Storable_Path(const std::string& path) {
  const std::string stored = Escape_Path(path);
  return stored.find_first_of(std::string(",\r\n\0", 4)) == std::string::npos &&
         Unescape_Path(stored) == path;
}
