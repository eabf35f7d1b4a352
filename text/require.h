// REQUIRE(cond): a function's precondition (its REQUIRES) held where a
// cheap check can hold it. In the checked build (CHECKED_BUILD, the one
// the tests run under the sanitizers) a broken one ends the process at
// once, naming the condition, file and line, so a caller's fault shows
// where it is made rather than later; the shipped build compiles it out
// and never evaluates `cond`. Here, in the lowest room, so every room can
// use it.
// REQUIRES: `cond` has no side effects.
#ifndef TEXT_REQUIRE_H_
#define TEXT_REQUIRE_H_

// What the report of a broken one starts with, on standard error.
#define REQUIRE_REPORT "REQUIRES broken: "

#ifdef CHECKED_BUILD

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void Require_Failed(const char* cond, const char* file, int line) {
  fprintf(stderr, "%s:%d: " REQUIRE_REPORT "%s\n", file, line, cond);
  abort();
}

#define REQUIRE(cond) ((cond) ? static_cast<void>(0) : Require_Failed(#cond, __FILE__, __LINE__))

#else

// sizeof keeps the names in `cond` used without evaluating it.
#define REQUIRE(cond) static_cast<void>(sizeof(!(cond)))

#endif

#endif  // TEXT_REQUIRE_H_
