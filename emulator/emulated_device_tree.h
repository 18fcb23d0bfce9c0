#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/emulator_setup.h"
#include "emulator/reader_controller.h"
#include "ports/device_change.h"
#include "ports/device_tree.h"

namespace kq {

struct DeviceChangeEvent {
  DeviceChange change = DeviceChange::kArrived;
  std::size_t readerIndex = 0;
  std::u16string usbInstanceId;
};

// Called on the thread whose command made the reader leave or return (its restart command, a
// power cut), after the command has finished but while the emulated transport still holds its
// command lock. A listener must therefore only post or queue the event; sending a command to any
// reader from inside it deadlocks. Reading the tree from inside it is fine.
using DeviceChangeListener = std::function<void(const DeviceChangeEvent&)>;

// The nodes of one attached reader.
struct ReaderNodes {
  std::u16string usbInstanceId;
  std::vector<std::u16string> diskPaths;     // one per slot, in the order of the disk nodes
  std::vector<std::u16string> blockDevices;  // the block node of each disk (Linux naming)
};

// Devices that are not card readers.
enum class OtherUsbDevice : uint8_t {
  kKeyboard,     // an HID node below the USB node
  kMouse,        // likewise
  kMemoryStick,  // a disk of another maker whose controller knows none of the vendor commands
  kWebcam,       // a composite device: two interface nodes, no disk
};

// The device installer's and configuration manager's view of a computer with emulated readers
// and other USB devices, with Windows-style instance IDs and interface paths. All USB devices
// hang below one root hub; the USB-device set holds the USB device nodes, the disk set the disk
// nodes, each in the order they were added.
//
// A reader leaves the tree while it is off the bus (restart, power cut): its nodes vanish from
// new sets and from child and sibling answers, and the device-change listener hears of it. Sets
// opened earlier keep what they saw, like the device installer's snapshots.
//
// Thread-safe. The tree must outlive the readers it follows.
class EmulatedDeviceTree final : public DeviceTree {
 public:
  explicit EmulatedDeviceTree(DeviceNaming naming = DeviceNaming::kWindows);
  ~EmulatedDeviceTree() override;
  EmulatedDeviceTree(const EmulatedDeviceTree&) = delete;
  EmulatedDeviceTree& operator=(const EmulatedDeviceTree&) = delete;

  // Builds the reader's nodes and interfaces and follows its presence (it takes the reader's
  // presence observer). The disk paths are what the reader must be reachable under; registering
  // them with a transport is the caller's part. Reader indexes count these calls from 0.
  ReaderNodes AddReader(ReaderController& reader, Attachment attachment,
                        std::u16string_view serial);
  void AddUsbDevice(OtherUsbDevice kind);
  void AddKeyboard() { AddUsbDevice(OtherUsbDevice::kKeyboard); }
  // `count` devices of the other kinds in turn, a keyboard first.
  void AddOtherUsbDevices(int count);

  // Replaces the listener; an empty one stops the notifications.
  void SetDeviceChangeListener(DeviceChangeListener listener);

  std::size_t ReaderCount() const;
  ReaderNodes Reader(std::size_t index) const;
  bool ReaderPresent(std::size_t index) const;

  std::unique_ptr<DeviceInfoSet> OpenSet(InterfaceClass interfaceClass,
                                         bool currentProfileOnly) override;
  std::optional<std::u16string> FirstChild(std::u16string_view instanceId) override;
  std::optional<std::u16string> NextSibling(std::u16string_view instanceId) override;
  // A reader presents the identity of the configuration block in its storage when it arrives
  // (the built-in one when the block is blank), at the port it was plugged into.
  std::optional<UsbDeviceIdentity> UsbIdentity(std::u16string_view usbInstanceId) override;
  std::optional<std::u16string> BlockDevice(std::u16string_view diskPath) override;

 private:
  struct Node {
    std::u16string instanceId;
    std::optional<std::size_t> parent;
    std::optional<std::size_t> reader;  // the reader whose presence the node follows
  };
  struct Interface {
    std::size_t node;
    std::u16string path;
    std::u16string blockDevice;  // disks named the Linux way
  };
  struct AttachedReader {
    ReaderNodes nodes;
    bool present = true;
    const ReaderController* controller = nullptr;
    uint32_t port = 0;
    UsbDeviceIdentity presented;
  };

  std::size_t AddNodeLocked(std::u16string instanceId, std::optional<std::size_t> parent,
                            std::optional<std::size_t> reader);
  bool PresentLocked(const Node& node) const;
  std::optional<std::size_t> FindPresentLocked(std::u16string_view instanceId) const;
  bool InstanceIdTakenLocked(std::u16string_view instanceId) const;
  std::u16string UniqueSuffixLocked(std::u16string_view serial, std::u16string_view usbPrefix,
                                    uint32_t port) const;
  void AddWindowsReaderLocked(std::size_t readerIndex, uint32_t port, Attachment attachment,
                              std::u16string_view serial, ReaderNodes& nodes);
  void AddLinuxReaderLocked(std::size_t readerIndex, uint32_t port, Attachment attachment,
                            ReaderNodes& nodes);
  // A disk of the Linux naming below a node: a SCSI device of the USB interface, its generic
  // SCSI node and its block node.
  std::size_t AddLinuxDiskLocked(std::size_t parent, std::u16string_view interfaceId, uint32_t port,
                                 uint32_t lun, std::optional<std::size_t> reader);
  void OnPresenceChange(std::size_t readerIndex, bool present);

  const DeviceNaming naming_;
  mutable std::mutex lock_;
  std::vector<Node> nodes_;
  std::vector<Interface> usbInterfaces_;
  std::vector<Interface> diskInterfaces_;
  std::vector<AttachedReader> readers_;
  std::size_t rootHub_ = 0;
  uint32_t devicesOnHub_ = 0;
  int otherDevicesAdded_ = 0;
  uint32_t disksAdded_ = 0;
  DeviceChangeListener listener_;
};

}  // namespace kq
