// The kernel's random source on every kernel a NAS may run: getrandom
// where the kernel has it (Linux 3.17 and newer), /dev/urandom elsewhere.
#ifndef STANDIN_RANDOM_BYTES_H_
#define STANDIN_RANDOM_BYTES_H_

#include <cstddef>

// Fills `size` bytes of `buffer` from the kernel's random source. Returns 0,
// or -1 when neither getrandom nor /dev/urandom gives them.
int Read_Random_Bytes(void* buffer, size_t size);

#endif  // STANDIN_RANDOM_BYTES_H_
