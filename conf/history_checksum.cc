#include "conf/history_checksum.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

std::string History_Checksum_1(std::string_view bytes) {
  const uint64_t prime = 1099511628211ULL;
  uint64_t sum = 14695981039346656037ULL ^ bytes.size();
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    // Little-endian whatever the CPU, so the digits never depend on it: as
    // they lie on the NAS's CPUs, swapped on any other.
    uint64_t word;
    memcpy(&word, bytes.data() + at, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    sum = (sum ^ word) * prime;
    sum ^= sum >> 29;
  }
  for (; at < bytes.size(); ++at) sum = (sum ^ static_cast<unsigned char>(bytes[at])) * prime;
  char text[17];
  snprintf(text, sizeof text, "%016" PRIx64, sum);
  return text;
}
