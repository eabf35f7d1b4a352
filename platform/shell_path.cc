/*
 * Turns a NAS path into one shell word: a path made only of literal bytes passes through
 * unchanged, and any other is single-quoted.
 */
#include "platform/shell_path.h"

#include <cstring>

#include "platform/nas_files.h"
#include "text/require.h"

namespace {

bool Is_Shell_Literal(unsigned char c) {
  // strchr would find the string's terminator for '\0', so NUL is excluded first.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("/._-+:,@%=", c) != nullptr);
}

}  // namespace

std::string Shell_Nas_Path(const char* nas_path) {
  REQUIRE(nas_path[0] == '/');
  const std::string path = Nas_Path(nas_path);
  bool literal = !path.empty();
  for (unsigned char c : path)
    if (!Is_Shell_Literal(c)) literal = false;
  if (literal) return path;
  std::string quoted = "'";
  for (char c : path) {
    // a'b becomes 'a'\''b': close the quote, add an escaped quote, reopen.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}
