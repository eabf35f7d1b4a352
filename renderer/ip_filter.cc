#include "renderer/ip_filter.h"

std::vector<std::string> Ip_Filter_Elements(const std::string& value) {
  std::vector<std::string> elements = Blocked_Addresses(value);
  const size_t last_comma = value.rfind(',');
  const size_t tail = last_comma == std::string::npos ? 0 : last_comma + 1;
  if (tail < value.size()) elements.push_back(value.substr(tail));
  return elements;
}

std::vector<std::string> Blocked_Addresses(const std::string& value) {
  std::vector<std::string> elements;
  size_t pos = 0;
  for (size_t comma; (comma = value.find(',', pos)) != std::string::npos; pos = comma + 1)
    elements.push_back(value.substr(pos, comma - pos));
  return elements;
}

std::string Ip_Filter_Value(const std::vector<std::string>& elements) {
  std::string value;
  for (const std::string& element : elements) value += element + ",";
  return value;
}
