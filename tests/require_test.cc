// The checked build holds the cheap REQUIRES: a caller that breaks one
// ends there, named, instead of going on with what the function never
// promised to handle.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/nas/file_lock.h"
#include "platform/nas_files.h"
#include "response/json_writer.h"
#include "response/status.h"
#include "text/require.h"
#include "text/text_codec.h"

namespace {

TEST(Require, BrokenPreconditionEndsTheCheckedBuildNamingIt) {
  const struct {
    const char* m_pszWhat;
    std::function<void()> m_fnBreak;
    const char* m_pszNamed;  // a pattern of the broken condition
  } kCases[] = {
      {"nothing to replace", [] {
         std::string text = "abc";
         Replace(text, "", "x");
       }, "!from\\.empty\\(\\)"},
      {"a relative NAS path", [] { (void)Nas_Path("etc/nas.conf"); }, "nas_path\\[0\\] == '/'"},
      {"the descriptor of a lock not held", [] {
         T_FILE_LOCK lock;
         (void)lock.Descriptor();
       }, "Held\\(\\)"},
      {"one container too deep", [] {
         T_JSON_STREAM out;
         out.m_pOut = nullptr;
         for (int depth = 0; depth <= T_JSON_STREAM::kMaxDepth; ++depth) Json_Begin(out, '[');
       }, "out\\.m_nDepth < T_JSON_STREAM::kMaxDepth"},
  };
  for (const auto& c : kCases)
    EXPECT_DEATH(c.m_fnBreak(), std::string(REQUIRE_REPORT) + c.m_pszNamed) << c.m_pszWhat;
}

}  // namespace
