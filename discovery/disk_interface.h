#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ports/device_tree.h"

namespace kq {

// The device installer hands an interface path out in a 520-byte detail block behind a 4-byte
// size field, so a path fits only with at most 258 UTF-16 units, terminating zero included.
inline constexpr std::size_t kInterfaceDetailBytes = 520;
inline constexpr std::size_t kInterfacePathUnits = (kInterfaceDetailBytes - 4) / 2;

// Number of present interfaces of a class: a set is opened, its interfaces are counted from 0
// up to the first missing one, and the set is closed again. 0 when no set can be opened.
uint32_t CountPresentInterfaces(DeviceTree& tree, InterfaceClass interfaceClass);

// The device-interface path of the disk whose device node is ownerInstanceId (compared ignoring
// case): the first path of a matching element that can be read and fits a device record.
// Nothing when the node owns no disk interface with such a path.
std::optional<std::u16string> FindDiskInterfacePath(DeviceTree& tree,
                                                    std::u16string_view ownerInstanceId);

}  // namespace kq
