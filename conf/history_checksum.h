// The checksum of the history's files (conf/history.h), a lasting format
// of its own: it names each copy of a configuration file and closes each
// entry, so it must give the same digits for the same bytes in every
// later version and on every CPU, or kept entries would read as damaged.
// Version 1, frozen by the test vectors of tests/history_test.cc:
//   sum = 14695981039346656037 ^ (the byte count), in 64 bits;
//   for each whole group of 8 bytes, read as a little-endian number w:
//     sum = (sum ^ w) * 1099511628211;  sum ^= sum >> 29;
//   for each byte b left over, in order:
//     sum = (sum ^ b) * 1099511628211;
//   written as 16 lower-case hex digits.
// It tells a torn or stale file from a whole one; it is no defence against
// someone who may write the files anyway. A later format is a new function
// with its own number, and copies named by it carry that number.
#ifndef CONF_HISTORY_CHECKSUM_H_
#define CONF_HISTORY_CHECKSUM_H_

#include <string>
#include <string_view>

// The checksum of `bytes` in version 1, as 16 lower-case hex digits.
std::string History_Checksum_1(std::string_view bytes);

#endif  // CONF_HISTORY_CHECKSUM_H_
