#include "discovery/disk_interface.h"

#include <cstdint>
#include <limits>

#include "ports/device_text.h"

namespace kq {

namespace {

// Counting stops here so that every count fits the signed sizes of a DeviceList, even when a
// device set never reports the end of its interfaces.
constexpr uint32_t kMaxInterfaceCount = std::numeric_limits<int32_t>::max();

bool FitsDeviceText(std::u16string_view text) {
  return text.size() < kDeviceTextLength;
}

bool FitsInterfaceDetail(std::u16string_view path) {
  return path.size() < kInterfacePathUnits && FitsDeviceText(path);
}

}  // namespace

uint32_t CountPresentInterfaces(DeviceTree& tree, InterfaceClass interfaceClass) {
  const auto set = tree.OpenSet(interfaceClass, /*currentProfileOnly=*/false);
  if (!set)
    return 0;
  uint32_t count = 0;
  while (count < kMaxInterfaceCount && set->HasInterface(count))
    ++count;
  return count;
}

std::optional<std::u16string> FindDiskInterfacePath(DeviceTree& tree,
                                                    std::u16string_view ownerInstanceId) {
  const uint32_t diskCount = CountPresentInterfaces(tree, InterfaceClass::kDisk);
  if (diskCount == 0)
    return std::nullopt;
  const auto disks = tree.OpenSet(InterfaceClass::kDisk, /*currentProfileOnly=*/true);
  if (!disks)
    return std::nullopt;
  for (uint32_t j = 0; j < diskCount; ++j) {
    const auto owner = disks->InstanceId(j);
    if (!owner || !FitsDeviceText(*owner) || !SameInstanceId(*owner, ownerInstanceId))
      continue;
    auto path = disks->InterfacePath(j);
    if (path && FitsInterfaceDetail(*path))
      return path;
  }
  return std::nullopt;
}

}  // namespace kq
