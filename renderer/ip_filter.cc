/*
 * Splits and rebuilds the comma-ended ip_filter value, returning views into the given text.
 */
#include "renderer/ip_filter.h"

std::vector<std::string_view> Ip_Filter_Elements(std::string_view value) {
  std::vector<std::string_view> elements = Blocked_Addresses(value);
  const size_t last_comma = value.rfind(',');
  // This is the piece after the last comma, or the whole value when there is no comma: "A,B" adds
  // "B", while "A,B," and "" add nothing.
  const size_t tail = last_comma == std::string_view::npos ? 0 : last_comma + 1;
  if (tail < value.size()) elements.push_back(value.substr(tail));
  return elements;
}

std::vector<std::string_view> Blocked_Addresses(std::string_view value) {
  std::vector<std::string_view> elements;
  size_t pos = 0;
  for (size_t comma; (comma = value.find(',', pos)) != std::string_view::npos; pos = comma + 1)
    elements.push_back(value.substr(pos, comma - pos));
  return elements;
}

std::string Ip_Filter_Value(const std::vector<std::string_view>& elements) {
  size_t size = 0;
  // One extra byte per element holds its comma, so the appends need no reallocation: {"A","B"}
  // makes "A,B,".
  for (std::string_view element : elements) size += element.size() + 1;
  std::string value;
  value.reserve(size);
  for (std::string_view element : elements) {
    value += element;
    value += ',';
  }
  return value;
}
