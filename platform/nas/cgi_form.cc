#include "platform/nas/cgi_form.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Bodies are read this far even when not parsed, so the web server can
// always hand over what it was sent; past it, the program stops reading.
const unsigned long long kMaxDrained = 64ULL << 20;

int Hex_Value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes "+" and "%XX". False on a bad escape or a NUL byte, raw or
// decoded: a parameter is NUL-terminated text, so a NUL would cut it short.
// Decoding never lengthens the text, so it is written in place of a
// buffer of the input's size: a body of a megabyte costs a few
// instructions a byte.
bool Url_Decode(const char* p, size_t n, std::string& out) {
  out.resize(n);
  char* decoded = &out[0];
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%') {
      int hi = i + 1 < n ? Hex_Value(p[i + 1]) : -1;
      int lo = i + 2 < n ? Hex_Value(p[i + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      if (c == '\0') return false;
      i += 2;
    } else if (c == '\0') {
      return false;
    }
    *decoded++ = c;
  }
  out.resize(decoded - out.data());
  return true;
}

// Reads standard input up to `limit` bytes or its end, keeping the first
// `keep` bytes in `kept`. Returns the number of bytes read.
unsigned long long Read_Input(unsigned long long limit, size_t keep, std::string& kept) {
  kept.clear();
  char buf[65536];
  unsigned long long got = 0;
  while (got < limit) {
    ssize_t n = read(0, buf, static_cast<size_t>(std::min<unsigned long long>(sizeof buf, limit - got)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (kept.size() < keep) kept.append(buf, std::min(static_cast<size_t>(n), keep - kept.size()));
    got += n;
  }
  return got;
}

}  // namespace

bool Content_Length(const char* text, unsigned long long& length) {
  if (!text || !isdigit(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  errno = 0;
  length = strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

bool Parse_Form(const std::string& form, std::vector<std::pair<std::string, std::string>>& params) {
  size_t pos = 0;
  while (pos <= form.size()) {
    size_t amp = form.find('&', pos);
    if (amp == std::string::npos) amp = form.size();
    if (amp > pos) {
      const char* field = form.data() + pos;
      size_t len = amp - pos;
      const char* eq = static_cast<const char*>(memchr(field, '=', len));
      size_t key_len = eq ? static_cast<size_t>(eq - field) : len;
      std::string key, value;
      if (!Url_Decode(field, key_len, key)) return false;
      if (eq && !Url_Decode(eq + 1, len - key_len - 1, value)) return false;
      params.emplace_back(std::move(key), std::move(value));
    }
    pos = amp + 1;
  }
  return true;
}

bool If_Match_Lets_Through(std::string_view header, std::string_view entity_tag) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t at = 0;
  const auto skip_blanks = [&] {
    while (at < header.size() && blank(header[at])) ++at;
  };
  skip_blanks();
  if (at == header.size()) return true;
  if (header[at] == '*') {
    ++at;
    skip_blanks();
    return at == header.size();
  }
  bool matched = false;
  for (;;) {
    // Empty list elements (", ,") are allowed, as the list rule says.
    while (at < header.size() && (header[at] == ',' || blank(header[at]))) ++at;
    if (at == header.size()) return matched;
    const bool weak = header.compare(at, 2, "W/") == 0;
    if (weak) at += 2;
    if (at == header.size() || header[at] != '"') return false;
    const size_t close = header.find('"', at + 1);
    if (close == std::string_view::npos) return false;
    matched = matched || (!weak && header.substr(at, close + 1 - at) == entity_tag);
    at = close + 1;
    skip_blanks();
    if (at < header.size() && header[at] != ',') return false;
  }
}

unsigned long long Read_Request_Body(size_t keep, std::string& kept) {
  unsigned long long length = 0;
  if (Content_Length(getenv("CONTENT_LENGTH"), length))
    return Read_Input(std::min(length, kMaxDrained), keep, kept);
  // Without a length (a chunked body) a POST is read to its end; any other
  // request has a body only when it announces one.
  const char* method = getenv("REQUEST_METHOD");
  if (method && strcmp(method, "POST") == 0) return Read_Input(kMaxDrained, keep, kept);
  kept.clear();
  return 0;
}
