/*
 * Issues and redeems one-time sign-in tokens kept as files in the sign-in directory.
 * Create_Signin_Token writes a file named by a 48-character random token that holds the session
 * id, expiry and next page. Claim_Signin_Token renames that file to a random name of its own
 * before reading it, so only one claimant reads it. It then deletes the file and checks the expiry
 * and both values again.
 */
#include "standin/signin_token.h"

#include <stdio.h>
#include <unistd.h>

#include <ctime>
#include <optional>
#include <string>

#include "platform/nas/session_store.h"
#include "platform/nas_files.h"
#include "platform/nas_path_values.h"
#include "platform/private_file.h"
#include "standin/private_writer.h"
#include "text/require.h"

namespace {

const size_t kTokenLength = 48;
const char kTokenAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

bool Is_Signin_Token(const std::string& token) {
  return token.size() == kTokenLength && Is_Alnum(token);
}

bool Is_Signin_Next(const std::string& path) {
  // Rejects an empty path, one not starting with '/', and one starting "//", such as "//host/x",
  // which a browser reads as another host.
  if (path.size() < 1 || path[0] != '/' || (path.size() > 1 && path[1] == '/')) return false;
  // Comparing as unsigned makes bytes at or below space the blanks and control characters, while
  // bytes from 0x80 up pass, so UTF-8 paths are allowed.
  for (unsigned char c : path)
    if (c <= ' ' || c == 0x7f || c == '\\') return false;
  return true;
}

int Create_Signin_Token(const std::string& sid, const std::string& next, std::string& token) {
  REQUIRE(Is_Session_Id(sid) && Is_Signin_Next(next));
  const std::string dir = Nas_Path(NAS_SIGNIN_DIR);
  if (!Random_Text(kTokenLength, kTokenAlphabet, token) || Make_Private_Dir(dir, 0700) != 0) return -1;
  // The expiry is an absolute Unix time, now plus 300 seconds.
  const long long expires = static_cast<long long>(time(nullptr)) + SIGNIN_TOKEN_SECONDS;
  return Write_Private_File(dir + "/" + token, "sid=" + sid + "\nexpires=" +
                                                   std::to_string(expires) + "\nnext=" + next + "\n",
                            DIR_OWNER);
}

bool Claim_Signin_Token(const std::string& token, std::string& sid, std::string& next) {
  sid.clear();
  next.clear();
  if (!Is_Signin_Token(token)) return false;
  // Of two requests renaming the same file only one succeeds; the claimed
  // name cannot be a token, since tokens hold no dot.
  const std::string dir = Nas_Path(NAS_SIGNIN_DIR);
  std::string nonce;
  if (!Random_Text(16, kTokenAlphabet, nonce)) return false;
  const std::string claimed = dir + "/.claimed." + nonce;
  if (rename((dir + "/" + token).c_str(), claimed.c_str()) != 0) return false;
  const std::optional<std::string> read = Read_Private_File(claimed);
  // The claimed file is removed whether or not it was read, so a token that fails a later check
  // still cannot be claimed again.
  unlink(claimed.c_str());
  if (!read || !Unexpired(*read)) return false;
  const std::string& content = *read;
  const std::string found_sid = Private_Value(content, "sid");
  const std::string found_next = Private_Value(content, "next");
  if (!Is_Session_Id(found_sid) || !Is_Signin_Next(found_next)) return false;
  sid = found_sid;
  next = found_next;
  return true;
}
