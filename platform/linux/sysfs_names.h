#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kq::sysfs {

// The kernel names sysfs device directories after fixed patterns; these helpers tell the kinds
// apart by name and give each kind a numeric order, so that "1-10" follows "1-2".

// A USB device below a hub: "B-P[.P...]" (bus, then the port of every hub on the way). Its
// numbers in order, e.g. {1, 3, 2} for "1-3.2"; nothing for any other name.
std::optional<std::vector<uint32_t>> ParseUsbDeviceName(std::string_view name);

// A root hub: "usbB".
bool IsUsbRootHubName(std::string_view name);

// A USB interface: "<device>:C.I" (configuration C, interface number I). Root-hub interfaces
// name their device "B-0".
struct UsbInterfaceName {
  uint32_t configuration;
  uint32_t number;
  auto operator<=>(const UsbInterfaceName&) const = default;
};
std::optional<UsbInterfaceName> ParseUsbInterfaceName(std::string_view name);

// A SCSI device "H:C:T:L", which sysfs keeps in "hostH/targetH:C:T/H:C:T:L".
struct ScsiAddress {
  uint32_t host;
  uint32_t channel;
  uint32_t target;
  uint32_t lun;
  auto operator<=>(const ScsiAddress&) const = default;
};
std::optional<ScsiAddress> ParseScsiAddress(std::string_view name);
std::string ScsiHostDirectoryName(const ScsiAddress& address);
std::string ScsiTargetDirectoryName(const ScsiAddress& address);

// Whether a directory name may appear in an instance ID: printable ASCII, no '/', not "." or
// "..". IDs are ASCII, so a node with any other name is left out of the tree.
bool IsPlainName(std::string_view name);

// Drops the "hostH/targetH:C:T" levels in front of a SCSI device "H:C:T:L" in a '/'-separated
// path, so that the device reads as a direct child of the node that owns the host.
std::string FlattenScsiLevels(std::string_view path);

}  // namespace kq::sysfs
