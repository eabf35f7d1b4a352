// Session files as the session check reads them. Input: the content of
// the caller's session file. Whatever it holds, the check must not fault,
// and it accepts no session without a lifetime.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/nas/session_store.h"
#include "platform/nas_path_values.h"

namespace {

const char kId[] = "FuzzSession0123456789abcdefABCDEF0123";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Use_Fuzz_Nas();
  const std::string content(reinterpret_cast<const char*>(data), size);
  Write_Nas_File((std::string(NAS_SESSION_DIR) + "/" + kId).c_str(), content, 0600);
  if (Check_Session(kId, "tallowcast") && content.find("expires=") == std::string::npos)
    Property_Broken("a session without a lifetime was accepted");
  return 0;
}
