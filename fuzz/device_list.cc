// The device list /tmp/IPFILETER and its "getlist" answer. Input: the
// file, then the `ip_filter` value, separated by a FUZZ_PART_SEPARATOR
// line. Every record read holds a profile, and its fields no terminator.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conf/app_paths.h"
#include "conf/kvx_keys.h"
#include "fuzz/fuzz_support.h"
#include "renderer/device_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Use_Fuzz_Nas();
  const std::vector<std::string> parts = Input_Parts(data, size, 2);
  Write_Nas_File(DEVICE_LIST_PATH, parts[0]);

  std::string content;
  if (!Read_Ip_Conf(content).Ok()) Property_Broken("reading a readable device list failed");
  Parse_Ip_Devices(content, [](const T_IPDeviceInfo& device) {
    if (device.m_strInfo[2].empty() || device.m_strInfo[0].find('\t') != std::string_view::npos ||
        device.m_strInfo[1].find('\t') != std::string_view::npos ||
        device.m_strInfo[2].find('\n') != std::string_view::npos)
      Property_Broken("a device record without a profile, or with a terminator in a field");
  });

  T_SETTINGS settings;
  settings[KVX_KEY_IP_FILTER] = parts[1];
  Print_IP_List(settings, content);
  return 0;
}
