#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ports/device_tree.h"

namespace kq {

// The device installer (sets of present device interfaces) and the configuration manager (the
// device-node tree), as discovery walks them.
class SetupApiDeviceTree final : public DeviceTree {
 public:
  std::unique_ptr<DeviceInfoSet> OpenSet(InterfaceClass interfaceClass,
                                         bool currentProfileOnly) override;
  std::optional<std::u16string> FirstChild(std::u16string_view instanceId) override;
  std::optional<std::u16string> NextSibling(std::u16string_view instanceId) override;
  // The IDs and serial number from the instance ID; the location the configuration manager
  // keeps for the node ("Port_#0002.Hub_#0001"), or the instance ID where it has none.
  std::optional<UsbDeviceIdentity> UsbIdentity(std::u16string_view usbInstanceId) override;
};

}  // namespace kq
