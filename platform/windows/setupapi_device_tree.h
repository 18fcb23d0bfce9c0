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
};

}  // namespace kq
