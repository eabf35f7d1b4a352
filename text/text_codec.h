// Text operations for the stored configuration: replacement, trimming, and
// the "\uXXXX" escape form that keeps folder paths pure ASCII in KVX.conf.
// All change the text in place and return it, so calls can be chained.
#ifndef TEXT_TEXT_CODEC_H_
#define TEXT_TEXT_CODEC_H_

#include <string>
#include <string_view>

// Replaces every occurrence of `from`, left to right; inserted text is never
// searched again. REQUIRES: !from.empty().
std::string& Replace(std::string& text, const std::string& from, const std::string& to);

// Strips C-locale white space at both ends.
std::string& Trim(std::string& text);

// isspace in the "C" locale, which the program never changes: blank, tab,
// line feed, vertical tab, form feed, carriage return.
inline bool Is_C_Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The part of `text` that Trim would keep, without a copy: `text` without
// the C spaces at its ends (an INI lookup, platform/ini_file.cc, trims
// fewer: blanks, tabs and CRs). Inline: the readers trim every line and
// piece of the configuration.
inline std::string_view Without_C_Spaces(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && Is_C_Space(text[begin])) ++begin;
  while (end > begin && Is_C_Space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Escapes every character beyond ASCII as "\uXXXX" (a pair above 0xFFFF).
std::string& UTF16BE_From_UTF8(std::string& text);

// Decodes "\uXXXX" escapes and pairs to UTF-8; a backslash before any other
// character yields that character.
std::string& UTF8_From_UTF16BE(std::string& text);

// A folder path in its stored form: commas as "&comma;", backslashes
// doubled, then escaped, line breaks and white space at either end
// included (and a comma that ill-formed UTF-8 stands for). Pure ASCII,
// free of commas and line breaks, and unchanged by Trim.
std::string Escape_Path(std::string path);

// The stored form read back into a path.
std::string Unescape_Path(std::string_view stored);

// The same without a copy where none is needed: `stored` itself when it
// holds nothing to decode (no backslash, no "&"), else its decoded form,
// kept in `scratch`.
std::string_view Unescaped_View(std::string_view stored, std::string& scratch);

// True when the path's stored form holds no comma, NUL or line break and
// reads back as the same path. False for a path the codec cannot carry
// (one holding "&comma;" or ill-formed UTF-8, say): such a path must not
// be written, or the folders value would change meaning when read.
bool Is_Storable_Path(const std::string& path);

#endif  // TEXT_TEXT_CODEC_H_
