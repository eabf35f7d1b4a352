// UTF-8 as the answers and the stored texts need it: well-formed means
// shortest forms only, no surrogates, nothing above U+10FFFF.
#ifndef TEXT_UTF8_H_
#define TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

// U+FFFD, which stands in for each ill-formed part.
extern const char UTF8_REPLACEMENT[];

// The length (1 to 4) of the well-formed sequence that starts at `text`,
// or 0 when none does. For 0 it stores in *bad the number of bytes to
// replace as one: the longest start of a sequence that could still have
// become well-formed, at least 1 (the "maximal subpart" a browser's
// decoder replaces). REQUIRES: size > 0.
size_t Utf8_Sequence_Length(const char* text, size_t size, size_t* bad = nullptr);

// True when the whole text is well-formed.
bool Is_Valid_Utf8(std::string_view text);

// True when the whole text is well-formed and holds no control character
// (U+0000 to U+001F, U+007F): text that can stand on one line of a
// configuration file and be compared as the page shows it.
bool Is_Plain_Text(std::string_view text);

// Is_Plain_Text without the characters that make a text show as another
// or break lines in other programs: the C1 controls U+0080 to U+009F, the
// line and paragraph separators U+2028 and U+2029, the bidi embeddings,
// overrides and isolates U+202A to U+202E and U+2066 to U+2069, and U+FEFF.
// What a name or path the owner types must be.
bool Is_Plain_Shown_Text(std::string_view text);

// The text with each ill-formed part replaced by U+FFFD, as a browser
// would decode it; well-formed text comes back unchanged.
std::string Repaired_Utf8(const std::string& text);

#endif  // TEXT_UTF8_H_
