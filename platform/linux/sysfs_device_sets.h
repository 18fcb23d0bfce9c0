#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/sysfs_confined_root.h"

namespace kq::sysfs {

// One present device of an interface class: its node's instance ID and its interface path
// (nothing when the node has no device file to offer).
struct DeviceSetElement {
  std::u16string instanceId;
  std::optional<std::u16string> interfacePath;
};

// The USB devices of <root>/bus/usb/devices, root hubs and interfaces left out, ordered by bus
// and port path; interface path "<deviceDirectory>/bus/usb/BBB/DDD".
std::vector<DeviceSetElement> PresentUsbDevices(const ConfinedRoot& root,
                                                const std::filesystem::path& deviceDirectory);

// The SCSI devices of <root>/class/scsi_disk, ordered by address, with IDs flattened as the
// tree reports them; interface path "<deviceDirectory>/sgN", else "<deviceDirectory>/sdX".
std::vector<DeviceSetElement> PresentDisks(const ConfinedRoot& root,
                                           const std::filesystem::path& deviceDirectory);

}  // namespace kq::sysfs
