#include "conf/history_checksum.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

std::string History_Checksum_1(std::string_view bytes) {
  const uint64_t prime = 1099511628211ULL;
  uint64_t sum = 14695981039346656037ULL ^ bytes.size();
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    // Little-endian whatever the CPU, so the digits never depend on it.
    uint64_t word = 0;
    for (size_t i = 8; i-- > 0;) word = word << 8 | static_cast<unsigned char>(bytes[at + i]);
    sum = (sum ^ word) * prime;
    sum ^= sum >> 29;
  }
  for (; at < bytes.size(); ++at) sum = (sum ^ static_cast<unsigned char>(bytes[at])) * prime;
  char text[17];
  snprintf(text, sizeof text, "%016" PRIx64, sum);
  return text;
}
