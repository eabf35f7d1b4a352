#include "renderer/blacklist.h"

#include <cstring>

#include "conf/kvx_conf.h"
#include "conf/kvx_keys.h"
#include "response/json_writer.h"

namespace {

// Texts of 0, 1 and 2 bytes, then those of 3 bytes, have a bit each; the
// bitmap grows to the second part only when such a text comes.
const size_t kShortMax = 3;
const size_t kFewBits = 1 + 256 + 65536;
const size_t kShortBits = kFewBits + (size_t(1) << 24);
const size_t kWordBits = 64;

// A text of four bytes or more takes at least five of the value with its
// comma, so a slot for every four bytes, and one more, keeps the table at
// most four fifths full, with an empty slot to end every search.
const size_t kBytesPerSlot = 4;

// The mask of the lowest bits that can hold every number up to `value`.
uint32_t Mask_For(uint64_t value) {
  uint64_t mask = 0;
  while (mask < value) mask = mask << 1 | 1;
  return static_cast<uint32_t>(mask);
}

}  // namespace

uint64_t Address_Hash(std::string_view text) {
  const uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  uint64_t hash = text.size() * kMultiplier;
  const char* p = text.data();
  size_t left = text.size();
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t word;
    memcpy(&word, p, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 31;
  }
  uint64_t tail = 0;
  for (size_t i = 0; i < left; ++i) tail = tail << 8 | static_cast<unsigned char>(p[i]);
  hash = (hash ^ tail) * kMultiplier;
  return hash ^ (hash >> 29);
}

T_ADDRESS_SET::T_ADDRESS_SET(std::string_view value)
    : m_svValue(value),
      m_nPlaceMask(Mask_For(value.size() + 1)),
      m_vSlots(value.size() / kBytesPerSlot + 1) {}

size_t T_ADDRESS_SET::Short_Bit(std::string_view text) {
  size_t bit = 0, first = 1;
  for (size_t length = 0; length < text.size(); ++length) {
    bit = bit << 8 | static_cast<unsigned char>(text[length]);
    first += size_t(1) << (8 * length);
  }
  return first - 1 + bit;
}

size_t T_ADDRESS_SET::Find_Slot(std::string_view text, uint32_t& tag) const {
  const uint64_t hash = Address_Hash(text);
  tag = static_cast<uint32_t>(hash) & ~m_nPlaceMask;
  const size_t count = m_vSlots.size();
  size_t at = static_cast<size_t>((hash >> 32) * count >> 32);
  for (uint32_t slot; (slot = m_vSlots[at]) != 0; at = at + 1 < count ? at + 1 : 0) {
    if ((slot & ~m_nPlaceMask) != tag) continue;
    // The element at `place` runs to the next comma: it equals `text`
    // when the comma follows text's length and `text` holds none.
    const size_t place = (slot & m_nPlaceMask) - 1;
    if (place + text.size() < m_svValue.size() && m_svValue[place + text.size()] == ',' &&
        m_svValue.compare(place, text.size(), text) == 0 &&
        text.find(',') == std::string_view::npos)
      break;
  }
  return at;
}

bool T_ADDRESS_SET::Insert(std::string_view element) {
  if (element.size() <= kShortMax) {
    const size_t bit = Short_Bit(element);
    if (bit / kWordBits >= m_vShort.size())
      m_vShort.resize(((bit < kFewBits ? kFewBits : kShortBits) + kWordBits - 1) / kWordBits);
    uint64_t& word = m_vShort[bit / kWordBits];
    const uint64_t mask = uint64_t(1) << (bit % kWordBits);
    const bool added = (word & mask) == 0;
    word |= mask;
    return added;
  }
  uint32_t tag;
  uint32_t& slot = m_vSlots[Find_Slot(element, tag)];
  if (slot != 0) return false;
  slot = tag | static_cast<uint32_t>(element.data() - m_svValue.data() + 1);
  return true;
}

bool T_ADDRESS_SET::Contains(std::string_view text) const {
  if (text.size() <= kShortMax) {
    const size_t bit = Short_Bit(text);
    return bit / kWordBits < m_vShort.size() &&
           (m_vShort[bit / kWordBits] >> (bit % kWordBits) & 1) != 0;
  }
  uint32_t tag;
  return m_vSlots[Find_Slot(text, tag)] != 0;
}

T_STATUS Get_Blacklist(O_APP_CGI_AGENT&) {
  T_SETTINGS settings;
  const T_STATUS status = Walk_Kvx_Conf(settings);
  if (!status.Ok()) return status;
  const std::string& value = Setting_Value(settings, KVX_KEY_IP_FILTER);
  T_ADDRESS_SET written(value);
  T_JSON_STREAM out;
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, true);
  Json_Key(out, "blocked");
  Json_Begin(out, '[');
  For_Each_Element(value, COMMA_ENDED, [&out, &written](std::string_view address) {
    if (!address.empty() && written.Insert(address)) Json_String(out, address);
  });
  Json_End(out, ']');
  Json_End(out, '}');
  return T_STATUS::Answered();
}
