#include "response/json_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "response/answer_header.h"
#include "text/require.h"
#include "text/utf8.h"

namespace {

// Output goes out in pieces of about this size: a 40 MB device list then
// takes a few hundred writes rather than one per stdio buffer.
const size_t kFlushSize = 1 << 16;

// A byte of text escapes to at most six ("\u001f").
const size_t kMaxEscaped = 6;

// A string is escaped this many bytes at a time, so a long text (a 64 MiB
// device name) costs a buffer of a few times this, not of six times itself.
const size_t kTextPiece = 1 << 16;

const char kHexDigits[] = "0123456789abcdef";

// What a byte of text becomes: itself; an escape; a "/", escaped only as
// json-c escapes it; the start of a UTF-8 sequence to check; a NUL, where
// a json-c string ends.
enum T_BYTE_CLASS : unsigned char { PLAIN, ESCAPE, SLASH, NON_ASCII, NUL };

struct T_BYTE_CLASSES {
  unsigned char m_nClass[256];
  constexpr T_BYTE_CLASSES() : m_nClass() {
    for (int c = 0; c < 256; ++c)
      m_nClass[c] = c == 0 ? NUL : c < 0x20 || c == '"' || c == '\\' ? ESCAPE
                  : c == '/' ? SLASH : c >= 0x80 ? NON_ASCII : PLAIN;
  }
};
constexpr T_BYTE_CLASSES kClasses;

// Whether none of the eight bytes of `block` needs more than a copy:
// none below 0x20 or above 0x7F, none a quote, a backslash or (json_c) a
// slash. The usual tests for a byte below n or a zero byte, on all eight.
bool All_Plain(uint64_t block, bool json_c) {
  const uint64_t ones = ~uint64_t(0) / 255, highs = ones * 0x80;
  auto has_zero = [&](uint64_t v) { return (v - ones) & ~v & highs; };
  uint64_t special = ((block - ones * 0x20) & ~block) | block;  // below 0x20, or high bit
  special |= has_zero(block ^ (ones * '"')) | has_zero(block ^ (ones * '\\'));
  if (json_c) special |= has_zero(block ^ (ones * '/'));
  return (special & highs) == 0;
}

char* Put_Escape(char* out, unsigned char c) {
  const char* two = nullptr;
  switch (c) {
    case '"': two = "\\\""; break;
    case '\\': two = "\\\\"; break;
    case '/': two = "\\/"; break;
    case '\b': two = "\\b"; break;
    case '\f': two = "\\f"; break;
    case '\n': two = "\\n"; break;
    case '\r': two = "\\r"; break;
    case '\t': two = "\\t"; break;
  }
  if (two) {
    *out++ = two[0];
    *out++ = two[1];
    return out;
  }
  memcpy(out, "\\u00", 4);
  out[4] = kHexDigits[c >> 4];
  out[5] = kHexDigits[c & 15];
  return out + 6;
}

// Writes `text` as string content at `out`, which has room for
// kMaxEscaped bytes per byte of text, and returns the end.
char* Put_Text(char* out, std::string_view text, bool json_c) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    // Most text is plain: copied eight bytes at a time while it stays so.
    for (uint64_t block; n - i >= 8; i += 8, out += 8) {
      memcpy(&block, p + i, 8);
      if (!All_Plain(block, json_c)) break;
      memcpy(out, &block, 8);
    }
    while (i < n && kClasses.m_nClass[p[i]] == PLAIN) *out++ = static_cast<char>(p[i++]);
    if (i == n) break;
    const unsigned char c = p[i];
    switch (kClasses.m_nClass[c]) {
      case NON_ASCII: {
        size_t bad = 1;
        const size_t length = Utf8_Sequence_Length(text.data() + i, n - i, &bad);
        if (length > 0) {
          memcpy(out, p + i, length);
          out += length;
          i += length;
        } else {
          memcpy(out, UTF8_REPLACEMENT, 3);
          out += 3;
          i += bad;
        }
        break;
      }
      case NUL:
        if (json_c) return out;
        out = Put_Escape(out, c);
        ++i;
        break;
      case SLASH:
        if (!json_c) {
          *out++ = '/';
          ++i;
          break;
        }
        out = Put_Escape(out, c);
        ++i;
        break;
      default:
        out = Put_Escape(out, c);
        ++i;
    }
  }
  return out;
}

// The answer's header goes out just before its body's first byte.
void Flush(T_JSON_STREAM& out) {
  Write_Open_Answer_Header(out.m_pOut);
  fwrite(out.m_strBuffer.data(), 1, out.m_nUsed, out.m_pOut);
  out.m_nUsed = 0;
}

// Makes room for `size` more bytes. The buffer starts small and doubles,
// so a short answer costs little; once it holds a piece worth writing,
// that goes out first.
void Make_Room(T_JSON_STREAM& out, size_t size) {
  if (out.m_pOut && out.m_nUsed + size > kFlushSize && out.m_nUsed > 0) Flush(out);
  const size_t needed = out.m_nUsed + size;
  if (needed > out.m_strBuffer.size())
    out.m_strBuffer.resize(std::max({needed, 2 * out.m_strBuffer.size(), size_t(1024)}));
}

// Room for `size` more bytes, at the end of the buffer.
inline char* Room(T_JSON_STREAM& out, size_t size) {
  if (out.m_nUsed + size > out.m_strBuffer.size()) Make_Room(out, size);
  return &out.m_strBuffer[out.m_nUsed];
}

inline void Put(T_JSON_STREAM& out, const char* bytes, size_t size) {
  memcpy(Room(out, size), bytes, size);
  out.m_nUsed += size;
}

// Copies a few bytes without a call: separators and literals are short,
// and a listing writes several for every item.
inline char* Put_Short(char* at, const char* bytes, size_t size) {
  if (size == 2) {
    at[0] = bytes[0];
    at[1] = bytes[1];
    return at + 2;
  }
  for (size_t i = 0; i < size; ++i) at[i] = bytes[i];
  return at + size;
}

// The separator json-c writes before a value: none after a key or at the
// top, a blank before the first item of a container, ", " before others.
inline void Before_Value(T_JSON_STREAM& out) {
  if (out.m_bAfterKey) {
    out.m_bAfterKey = false;
    return;
  }
  if (out.m_nDepth == 0) return;
  bool& has_items = out.m_bHasItems[out.m_nDepth - 1];
  char* at = Room(out, 2);
  if (has_items) {
    at[0] = ',';
    at[1] = ' ';
    out.m_nUsed += 2;
  } else {
    at[0] = ' ';
    out.m_nUsed += 1;
  }
  has_items = true;
}

inline void After_Value(T_JSON_STREAM& out) {
  if (out.m_pOut && out.m_nUsed >= kFlushSize) Flush(out);
}

}  // namespace

void Append_Json_Text(std::string& out, std::string_view text, bool json_c) {
  const size_t start = out.size();
  out.resize(start + kMaxEscaped * text.size());
  out.resize(Put_Text(&out[start], text, json_c) - out.data());
}

void Json_Begin(T_JSON_STREAM& out, char open) {
  REQUIRE(out.m_nDepth < T_JSON_STREAM::kMaxDepth);
  Before_Value(out);
  *Room(out, 1) = open;
  ++out.m_nUsed;
  out.m_bHasItems[out.m_nDepth++] = false;
}

void Json_End(T_JSON_STREAM& out, char close, bool line) {
  --out.m_nDepth;
  char* const start = Room(out, 3);
  char* at = start;
  if (out.m_bBlankBeforeClose) *at++ = ' ';
  *at++ = close;
  if (line) *at++ = '\n';
  out.m_nUsed += at - start;
  if (out.m_nDepth == 0) {
    if (!out.m_pOut) return;
    Flush(out);
    fflush(out.m_pOut);
  } else {
    After_Value(out);
  }
}

void Json_Key(T_JSON_STREAM& out, std::string_view key, std::string_view separator) {
  Before_Value(out);
  const std::string_view between = separator.empty() ? out.m_svKeySeparator : separator;
  char* const start = Room(out, key.size() + 2 + between.size());
  char* at = start;
  *at++ = '"';
  memcpy(at, key.data(), key.size());
  at += key.size();
  *at++ = '"';
  at = Put_Short(at, between.data(), between.size());
  out.m_nUsed += at - start;
  out.m_bAfterKey = true;
}

namespace {

// Where a piece of `text` that ends near `end` may end: before a byte that
// continues no UTF-8 sequence begun before it, so that each piece is
// repaired as the whole text would be. Of four continuation bytes in a row
// the last can belong to no sequence begun before it.
size_t Piece_End(std::string_view text, size_t end) {
  if (end >= text.size()) return text.size();
  for (size_t back = 0; back < 4; ++back)
    if ((static_cast<unsigned char>(text[end - back]) & 0xC0) != 0x80) return end - back;
  return end;
}

}  // namespace

void Json_String(T_JSON_STREAM& out, std::string_view text) {
  Before_Value(out);
  if (text.size() <= kTextPiece) {
    // The usual text, in one piece: Put_Text ends it at a NUL itself.
    char* const start = Room(out, kMaxEscaped * text.size() + 2);
    char* at = start;
    *at++ = '"';
    at = Put_Text(at, text, out.m_bJsonC);
    *at++ = '"';
    out.m_nUsed += at - start;
    After_Value(out);
    return;
  }
  // json-c's strings end at their first NUL.
  if (out.m_bJsonC) text = text.substr(0, std::min(text.find('\0'), text.size()));
  Put(out, "\"", 1);
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = Piece_End(text, pos + kTextPiece);
    char* start = Room(out, kMaxEscaped * (end - pos));
    out.m_nUsed += Put_Text(start, text.substr(pos, end - pos), out.m_bJsonC) - start;
    pos = end;
    After_Value(out);
  }
  Put(out, "\"", 1);
  After_Value(out);
}

void Json_Bool(T_JSON_STREAM& out, bool value) {
  Before_Value(out);
  char* const start = Room(out, 5);
  out.m_nUsed += Put_Short(start, value ? "true" : "false", value ? 4 : 5) - start;
  After_Value(out);
}

void Json_Int(T_JSON_STREAM& out, int64_t value) {
  Before_Value(out);
  const std::string text = std::to_string(value);
  Put(out, text.data(), text.size());
  After_Value(out);
}
