#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ports/device_tree.h"

namespace kq::fuzz {

// The disk path under which the fuzz programs register their one reader.
inline constexpr std::u16string_view kReaderDiskPath = u"\\\\?\\usbstor#disk#fuzz#0";

// A host with one card reader: a USB device node whose only child owns the reader's disk.
class OneReaderTree final : public DeviceTree {
 public:
  std::unique_ptr<DeviceInfoSet> OpenSet(InterfaceClass interfaceClass,
                                         bool currentProfileOnly) override;
  std::optional<std::u16string> FirstChild(std::u16string_view instanceId) override;
  std::optional<std::u16string> NextSibling(std::u16string_view instanceId) override;
};

}  // namespace kq::fuzz
