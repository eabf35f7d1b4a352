// The decoding of the query and of a form body. Whatever the bytes, it
// must not fault; a form it accepts, written out again with every byte
// escaped, must decode to the same pairs.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/nas/cgi_agent.h"
#include "platform/nas/cgi_form.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> T_PAIRS;

std::string Escaped(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string form(reinterpret_cast<const char*>(data), size);
  T_PAIRS pairs;
  if (!Parse_Form(form, pairs)) return 0;

  std::string again;
  for (const auto& pair : pairs) {
    if (!again.empty()) again += '&';
    again += Escaped(pair.first) + "=" + Escaped(pair.second);
  }
  T_PAIRS decoded;
  if (!Parse_Form(again, decoded) || decoded != pairs)
    Property_Broken("an accepted form, escaped again, decodes otherwise");
  return 0;
}
