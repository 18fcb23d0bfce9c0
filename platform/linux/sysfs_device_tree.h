#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/sysfs_confined_root.h"
#include "ports/device_tree.h"

namespace kq {

// The device installer and configuration manager of a Linux host, read from sysfs.
//
// Nodes and instance IDs. A node is a device directory below <root>/devices; its instance ID
// is its physical path relative to <root>/devices, e.g.
//   "pci0000:00/0000:00:14.0/usb1/1-2"                     a USB device
//   "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0"             one of its interfaces
//   "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/6:0:0:0"     a SCSI device (LUN) of that interface
// The SCSI device really lives in ".../1-2:1.0/host6/target6:0:0/6:0:0:0"; the host and target
// levels are left out, so that the disk is a child of the mass-storage interface just as the
// disk node of a Windows host sits right below the USB mass-storage node. The levels come back
// from the address in the name when an ID is looked up.
//
// Parent and children, in this order:
//   USB device (also a root hub "usbN")  ->  its interfaces, by configuration and number
//   USB interface                        ->  the SCSI devices below it, by host:channel:target:lun
//   anything else                        ->  nothing
// Devices behind a hub are not the hub's children: each is in the USB-device set on its own,
// and reaching a reader also through its hub would list it twice. A composite reader (a HID
// interface first) has its disk below a later interface, which discovery reaches through the
// siblings of the first child. Every SCSI device of an interface is a child, whatever its type,
// as the Windows mass-storage node lists every LUN it has.
//
// Sets. The USB-device set holds the entries of <root>/bus/usb/devices that are devices
// ("1-2", "1-3.1"; interfaces carry a ':') but not root hubs, which a Windows host does not
// offer as USB devices either; hubs and keyboards are in it and simply own no disk. Order: bus,
// then port by port. Interface path: "<dev>/bus/usb/BBB/DDD" from busnum and devnum.
// The disk set holds the SCSI devices the disk driver (sd) has taken, the entries of
// <root>/class/scsi_disk, ordered by address; a card reader without a card is in it. Instance
// ID: as above, so that it equals the ID FirstChild and NextSibling report for the same node.
// Interface path: the generic SCSI node "<dev>/sgN" when there is one, else the block node
// "<dev>/sdX"; the generic node opens even when the reader holds no card. Sets are snapshots
// taken when they are opened, as the device installer's are; Linux has no hardware profiles, so
// currentProfileOnly changes nothing.
//
// Robustness. Links are resolved only inside the root (a link out of it, a dangling one and a
// loop resolve to nothing); device directories are entered only when they are real
// directories; the walk has a fixed depth. A node that vanishes, or an ID that names no node of
// this tree, has neither child nor sibling. Calls share no state and may come from any thread.
class SysfsDeviceTree final : public DeviceTree {
 public:
  // The root is resolved once, here; the device directory only prefixes interface paths.
  explicit SysfsDeviceTree(const std::filesystem::path& sysfsRoot = "/sys",
                           std::filesystem::path deviceDirectory = "/dev");

  // Null only when the root is not a directory; a host without USB or disks gets empty sets.
  std::unique_ptr<DeviceInfoSet> OpenSet(InterfaceClass interfaceClass,
                                         bool currentProfileOnly) override;
  std::optional<std::u16string> FirstChild(std::u16string_view instanceId) override;
  std::optional<std::u16string> NextSibling(std::u16string_view instanceId) override;
  // From the USB device's attributes: idVendor, idProduct and serial (absent for a device
  // without one); the location is its port path, the name of its node ("1-2").
  std::optional<UsbDeviceIdentity> UsbIdentity(std::u16string_view usbInstanceId) override;
  // "/dev/sdb" for "/dev/sg1": the block node of the SCSI device a generic node belongs to.
  std::optional<std::u16string> BlockDevice(std::u16string_view diskPath) override;

 private:
  sysfs::ConfinedRoot root_;
  std::filesystem::path deviceDirectory_;
};

}  // namespace kq
