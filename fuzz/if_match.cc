// The If-Match header as a change reads it. Input: the header's value, a
// separator line, then an entity tag's text (quotes are added). Whatever
// the bytes, the parse must not fault; a value that is that one strong tag
// lets the change through, its weak form never does, and a tag listed
// after another is still found.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/nas/cgi_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = Input_Parts(data, size, 2);
  const std::string& header = parts[0];
  If_Match_Lets_Through(header, parts[1]);
  if (parts[1].find('"') != std::string::npos) return 0;
  const std::string tag = "\"" + parts[1] + "\"";
  if (!If_Match_Lets_Through(tag, tag)) Property_Broken("the tag itself did not match");
  if (If_Match_Lets_Through("W/" + tag, tag)) Property_Broken("a weak tag matched");
  const std::string other = "\"" + header + "x\"";
  if (header.find('"') == std::string::npos && !If_Match_Lets_Through(other + ", " + tag, tag))
    Property_Broken("a tag after another was not found");
  return 0;
}
