// What the fuzz targets share: an input cut into the parts a target needs,
// and a fake NAS under which the readers find their files. The code they
// try returns its failures as values and keeps nothing past a call, so one
// input leaves nothing behind for the next.
//
// A target defines LLVMFuzzerTestOneInput. It is linked either with
// libFuzzer (scripts/fuzz) or with replay_main.cc, which runs it over the
// corpus in the tree (scripts/test), and always with fuzz_support.cc.
#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The line that separates the parts of an input.
#define FUZZ_PART_SEPARATOR "\n~~~~\n"

// The input cut at each FUZZ_PART_SEPARATOR into exactly `count` parts:
// missing ones are empty, and the last takes the rest, separators and all.
std::vector<std::string> Input_Parts(const uint8_t* data, size_t size, size_t count);

// Makes a fake NAS root once per process (in /dev/shm when there is one,
// so the writers' flushes cost nothing), exports it as NAS_ROOT, points
// standard output at /dev/null (the answers are of no interest) and
// removes the root when the process ends normally.
void Use_Fuzz_Nas();

// Writes a file of the fake NAS, creating its directories.
// REQUIRES: Use_Fuzz_Nas() was called; nas_path is absolute.
void Write_Nas_File(const char* nas_path, const std::string& content, unsigned mode = 0644);

// Reports a broken property and aborts, so the fuzzer keeps the input.
[[noreturn]] void Property_Broken(const char* what);

#endif  // FUZZ_FUZZ_SUPPORT_H_
