#include "emulator/emulated_device_tree.h"

#include <algorithm>
#include <array>
#include <utility>

#include "image/config_identity.h"
#include "image/default_config_block.h"
#include "ports/device_text.h"

namespace kq {

namespace {

constexpr std::u16string_view kUsbDeviceInterfaceClass = u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
constexpr std::u16string_view kDiskInterfaceClass = u"{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

constexpr std::u16string_view kRootHubId = u"USB\\ROOT_HUB30\\4&2F6B3A1&0&0";
// The Linux naming: sysfs device paths below the first USB host controller.
constexpr std::u16string_view kLinuxRootHub = u"pci0000:00/0000:00:14.0/usb1";
constexpr std::u16string_view kReaderUsbPrefix = u"USB\\VID_E61D&PID_4806";
constexpr std::u16string_view kReaderDiskId =
    u"USBSTOR\\DISK&VEN_QUINTREL&PROD_SD_CARD_READER&REV_0100";

struct OtherDeviceModel {
  std::u16string_view usbPrefix;
  std::u16string_view childPrefix;  // an HID or interface node below the USB node
  std::u16string_view secondChild;  // a second interface node, or empty
  std::u16string_view diskId;       // a disk node below the USB node, or empty
};

constexpr std::array<OtherDeviceModel, 4> kOtherDevices = {{
    {u"USB\\VID_046D&PID_C31C", u"HID\\VID_046D&PID_C31C", {}, {}},
    {u"USB\\VID_045E&PID_07B2", u"HID\\VID_045E&PID_07B2", {}, {}},
    {u"USB\\VID_0781&PID_5581", {}, {}, u"USBSTOR\\DISK&VEN_SANDISK&PROD_ULTRA&REV_1.00"},
    {u"USB\\VID_046D&PID_085E",
     u"USB\\VID_046D&PID_085E&MI_00",
     u"USB\\VID_046D&PID_085E&MI_02",
     {}},
}};

std::u16string Hex(uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

std::u16string Decimal(uint32_t value) {
  return Utf8ToUtf16(std::to_string(value));
}

std::string FourDigits(uint32_t value) {
  std::string text = std::to_string(value);
  return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

std::u16string Lower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c + (u'a' - u'A'));
  }
  return lower;
}

// Windows builds an interface path from the instance ID: "\\?\" + the ID with '\' turned into
// '#', in lower case, then '#' and the interface class.
std::u16string InterfacePath(std::u16string_view instanceId, std::u16string_view interfaceClass) {
  std::u16string path = u"\\\\?\\" + Lower(instanceId);
  std::replace(path.begin() + 4, path.end(), u'\\', u'#');
  return path + u"#" + std::u16string(interfaceClass);
}

// Windows takes the device's serial number into its instance ID only when it is a plain one.
bool UsableSerial(std::u16string_view serial) {
  return !serial.empty() && std::all_of(serial.begin(), serial.end(), [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  });
}

// The part of an ID that Windows makes up for a device without a usable serial number: the
// nesting level, a hash of the parent, and the port.
std::u16string GeneratedSuffix(uint32_t port) {
  return u"5&" + Hex(0x1C3A5E7u + port * 0x9E3779u) + u"&0&" + Decimal(port);
}

// The same for interface and HID nodes below the device on that port.
std::u16string ChildSuffix(uint32_t level, uint32_t port, uint32_t child) {
  return Decimal(level) + u"&" + Hex(0x2B4D6F8u + port * 0x7F4A7Cu) + u"&0&000" + Decimal(child);
}

// Where a device on a port of the root hub is, in the words of each platform.
std::u16string LocationOf(DeviceNaming naming, uint32_t port) {
  if (naming == DeviceNaming::kLinux)
    return u"1-" + Decimal(port);
  return u"Port_#" + Utf8ToUtf16(FourDigits(port)) + u".Hub_#0001";
}

// The identity a controller presents when it starts: the one its storage's configuration block
// gives, or the built-in block's when the storage holds no signed block.
UsbDeviceIdentity PresentedIdentity(const ReaderController& reader, DeviceNaming naming,
                                    uint32_t port) {
  std::span<const uint8_t> storage;
  if (reader.Flash() != nullptr)
    storage = reader.Flash()->Contents();
  else if (reader.Sectors() != nullptr)
    storage = reader.Sectors()->Contents();
  ConfigBlock config = DefaultConfigBlock();
  if (storage.size() >= config.size()) {
    ConfigBlock stored;
    std::copy_n(storage.begin(), stored.size(), stored.begin());
    if (HasConfigSignature(stored))
      config = stored;
  }
  UsbDeviceIdentity identity;
  identity.location = LocationOf(naming, port);
  identity.vendorId = VendorIdOf(config);
  identity.productId = ProductIdOf(config);
  identity.serial = SerialNumberOf(config).value_or(std::u16string());
  return identity;
}

class SnapshotSet final : public DeviceInfoSet {
 public:
  struct Entry {
    std::u16string instanceId;
    std::u16string path;
  };
  explicit SnapshotSet(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  bool HasInterface(uint32_t index) const override { return index < entries_.size(); }
  std::optional<std::u16string> InstanceId(uint32_t index) const override {
    if (index >= entries_.size())
      return std::nullopt;
    return entries_[index].instanceId;
  }
  std::optional<std::u16string> InterfacePath(uint32_t index) const override {
    if (index >= entries_.size())
      return std::nullopt;
    return entries_[index].path;
  }

 private:
  std::vector<Entry> entries_;
};

}  // namespace

EmulatedDeviceTree::EmulatedDeviceTree(DeviceNaming naming) : naming_(naming) {
  const std::u16string_view root = naming == DeviceNaming::kLinux ? kLinuxRootHub : kRootHubId;
  rootHub_ = AddNodeLocked(std::u16string(root), std::nullopt, std::nullopt);
}

EmulatedDeviceTree::~EmulatedDeviceTree() = default;

std::size_t EmulatedDeviceTree::AddNodeLocked(std::u16string instanceId,
                                              std::optional<std::size_t> parent,
                                              std::optional<std::size_t> reader) {
  nodes_.push_back({std::move(instanceId), parent, reader});
  return nodes_.size() - 1;
}

bool EmulatedDeviceTree::PresentLocked(const Node& node) const {
  return !node.reader || readers_[*node.reader].present;
}

std::optional<std::size_t> EmulatedDeviceTree::FindPresentLocked(
    std::u16string_view instanceId) const {
  for (std::size_t index = 0; index < nodes_.size(); ++index) {
    if (PresentLocked(nodes_[index]) && SameInstanceId(nodes_[index].instanceId, instanceId))
      return index;
  }
  return std::nullopt;
}

bool EmulatedDeviceTree::InstanceIdTakenLocked(std::u16string_view instanceId) const {
  return std::any_of(nodes_.begin(), nodes_.end(),
                     [&](const Node& node) { return SameInstanceId(node.instanceId, instanceId); });
}

// Two devices with the same serial number cannot both use it: the second gets a made-up ID.
std::u16string EmulatedDeviceTree::UniqueSuffixLocked(std::u16string_view serial,
                                                      std::u16string_view usbPrefix,
                                                      uint32_t port) const {
  if (UsableSerial(serial) &&
      !InstanceIdTakenLocked(std::u16string(usbPrefix) + u"\\" + std::u16string(serial))) {
    return std::u16string(serial);
  }
  return GeneratedSuffix(port);
}

ReaderNodes EmulatedDeviceTree::AddReader(ReaderController& reader, Attachment attachment,
                                          std::u16string_view serial) {
  std::size_t readerIndex = 0;
  ReaderNodes nodes;
  {
    std::lock_guard hold(lock_);
    readerIndex = readers_.size();
    const uint32_t port = ++devicesOnHub_;
    if (naming_ == DeviceNaming::kLinux)
      AddLinuxReaderLocked(readerIndex, port, attachment, nodes);
    else
      AddWindowsReaderLocked(readerIndex, port, attachment, serial, nodes);
    readers_.push_back(
        {nodes, reader.Powered(), &reader, port, PresentedIdentity(reader, naming_, port)});
  }
  reader.SetPresenceObserver(
      [this, readerIndex](bool present) { OnPresenceChange(readerIndex, present); });
  return nodes;
}

void EmulatedDeviceTree::AddWindowsReaderLocked(std::size_t readerIndex, uint32_t port,
                                                Attachment attachment, std::u16string_view serial,
                                                ReaderNodes& nodes) {
  const std::u16string suffix = UniqueSuffixLocked(serial, kReaderUsbPrefix, port);
  nodes.usbInstanceId = std::u16string(kReaderUsbPrefix) + u"\\" + suffix;
  const std::size_t usbNode = AddNodeLocked(nodes.usbInstanceId, rootHub_, readerIndex);
  usbInterfaces_.push_back(
      {usbNode, InterfacePath(nodes.usbInstanceId, kUsbDeviceInterfaceClass), {}});

  // A composite reader: interface 0 is the mass-storage function with the disk below it,
  // interface 1 a HID function.
  std::size_t diskParent = usbNode;
  if (attachment == Attachment::kComposite) {
    diskParent =
        AddNodeLocked(std::u16string(kReaderUsbPrefix) + u"&MI_00\\" + ChildSuffix(6, port, 0),
                      usbNode, readerIndex);
  }
  const uint32_t slots = attachment == Attachment::kTwoSlots ? 2 : 1;
  for (uint32_t lun = 0; lun < slots; ++lun) {
    const std::u16string diskId =
        std::u16string(kReaderDiskId) + u"\\" + suffix + u"&" + Decimal(lun);
    const std::size_t diskNode = AddNodeLocked(diskId, diskParent, readerIndex);
    nodes.diskPaths.push_back(InterfacePath(diskId, kDiskInterfaceClass));
    nodes.blockDevices.emplace_back();
    diskInterfaces_.push_back({diskNode, nodes.diskPaths.back(), {}});
  }
  if (attachment == Attachment::kComposite) {
    const std::size_t hidInterface =
        AddNodeLocked(std::u16string(kReaderUsbPrefix) + u"&MI_01\\" + ChildSuffix(6, port, 1),
                      usbNode, readerIndex);
    AddNodeLocked(u"HID\\VID_E61D&PID_4806&MI_01\\" + ChildSuffix(7, port, 0), hidInterface,
                  readerIndex);
  }
}

// Linux hangs the disk below the mass-storage interface ("1-2:1.0"), as the sysfs device tree
// shows it; a composite reader has a HID interface beside it.
void EmulatedDeviceTree::AddLinuxReaderLocked(std::size_t readerIndex, uint32_t port,
                                              Attachment attachment, ReaderNodes& nodes) {
  const std::u16string device = u"1-" + Decimal(port);
  nodes.usbInstanceId = nodes_[rootHub_].instanceId + u"/" + device;
  const std::size_t usbNode = AddNodeLocked(nodes.usbInstanceId, rootHub_, readerIndex);
  usbInterfaces_.push_back(
      {usbNode, u"/dev/bus/usb/001/" + Utf8ToUtf16(FourDigits(port)).substr(1), {}});
  const std::u16string interfaceId = device + u":1.0";
  const std::size_t storage =
      AddNodeLocked(nodes.usbInstanceId + u"/" + interfaceId, usbNode, readerIndex);
  const uint32_t slots = attachment == Attachment::kTwoSlots ? 2 : 1;
  for (uint32_t lun = 0; lun < slots; ++lun) {
    const std::size_t disk =
        AddLinuxDiskLocked(storage, nodes_[storage].instanceId, port, lun, readerIndex);
    nodes.diskPaths.push_back(diskInterfaces_[disk].path);
    nodes.blockDevices.push_back(diskInterfaces_[disk].blockDevice);
  }
  if (attachment == Attachment::kComposite)
    AddNodeLocked(nodes.usbInstanceId + u"/" + device + u":1.1", usbNode, readerIndex);
}

std::size_t EmulatedDeviceTree::AddLinuxDiskLocked(std::size_t parent,
                                                   std::u16string_view interfaceId, uint32_t port,
                                                   uint32_t lun,
                                                   std::optional<std::size_t> reader) {
  // sg0 and sda are the computer's own disk.
  const uint32_t number = ++disksAdded_;
  const std::u16string scsiDevice =
      std::u16string(interfaceId) + u"/" + Decimal(port + 5) + u":0:0:" + Decimal(lun);
  const std::size_t node = AddNodeLocked(scsiDevice, parent, reader);
  const char16_t letter = static_cast<char16_t>(u'a' + number % 26);
  diskInterfaces_.push_back(
      {node, u"/dev/sg" + Decimal(number), u"/dev/sd" + std::u16string(1, letter)});
  return diskInterfaces_.size() - 1;
}

void EmulatedDeviceTree::AddUsbDevice(OtherUsbDevice kind) {
  const OtherDeviceModel& model = kOtherDevices[static_cast<std::size_t>(kind)];
  std::lock_guard hold(lock_);
  const uint32_t port = ++devicesOnHub_;
  if (naming_ == DeviceNaming::kLinux) {
    // An interface below the device; a memory stick's disk below its interface.
    const std::u16string device = u"1-" + Decimal(port);
    const std::u16string usbId = nodes_[rootHub_].instanceId + u"/" + device;
    const std::size_t usbNode = AddNodeLocked(usbId, rootHub_, std::nullopt);
    usbInterfaces_.push_back(
        {usbNode, u"/dev/bus/usb/001/" + Utf8ToUtf16(FourDigits(port)).substr(1), {}});
    const std::size_t first = AddNodeLocked(usbId + u"/" + device + u":1.0", usbNode, std::nullopt);
    if (!model.diskId.empty())
      AddLinuxDiskLocked(first, nodes_[first].instanceId, port, 0, std::nullopt);
    if (!model.secondChild.empty())
      AddNodeLocked(usbId + u"/" + device + u":1.2", usbNode, std::nullopt);
    return;
  }
  const std::u16string usbId = std::u16string(model.usbPrefix) + u"\\" + GeneratedSuffix(port);
  const std::size_t usbNode = AddNodeLocked(usbId, rootHub_, std::nullopt);
  usbInterfaces_.push_back({usbNode, InterfacePath(usbId, kUsbDeviceInterfaceClass), {}});
  if (!model.childPrefix.empty()) {
    AddNodeLocked(std::u16string(model.childPrefix) + u"\\" + ChildSuffix(7, port, 0), usbNode,
                  std::nullopt);
  }
  if (!model.secondChild.empty()) {
    AddNodeLocked(std::u16string(model.secondChild) + u"\\" + ChildSuffix(6, port, 2), usbNode,
                  std::nullopt);
  }
  if (!model.diskId.empty()) {
    const std::u16string diskId =
        std::u16string(model.diskId) + u"\\4C53000" + Decimal(port) + u"&0";
    const std::size_t diskNode = AddNodeLocked(diskId, usbNode, std::nullopt);
    diskInterfaces_.push_back({diskNode, InterfacePath(diskId, kDiskInterfaceClass), {}});
  }
}

void EmulatedDeviceTree::AddOtherUsbDevices(int count) {
  for (int k = 0; k < count; ++k) {
    const int kind = otherDevicesAdded_++ % static_cast<int>(kOtherDevices.size());
    AddUsbDevice(static_cast<OtherUsbDevice>(kind));
  }
}

void EmulatedDeviceTree::SetDeviceChangeListener(DeviceChangeListener listener) {
  std::lock_guard hold(lock_);
  listener_ = std::move(listener);
}

std::size_t EmulatedDeviceTree::ReaderCount() const {
  std::lock_guard hold(lock_);
  return readers_.size();
}

ReaderNodes EmulatedDeviceTree::Reader(std::size_t index) const {
  std::lock_guard hold(lock_);
  return readers_.at(index).nodes;
}

bool EmulatedDeviceTree::ReaderPresent(std::size_t index) const {
  std::lock_guard hold(lock_);
  return readers_.at(index).present;
}

// The listener runs outside the tree's lock, so that it may look at the tree.
void EmulatedDeviceTree::OnPresenceChange(std::size_t readerIndex, bool present) {
  DeviceChangeListener listener;
  DeviceChangeEvent event;
  {
    std::lock_guard hold(lock_);
    AttachedReader& reader = readers_.at(readerIndex);
    if (reader.present == present)
      return;
    reader.present = present;
    if (present)
      reader.presented = PresentedIdentity(*reader.controller, naming_, reader.port);
    listener = listener_;
    event.change = present ? DeviceChange::kArrived : DeviceChange::kRemoved;
    event.readerIndex = readerIndex;
    event.usbInstanceId = reader.nodes.usbInstanceId;
  }
  if (listener)
    listener(event);
}

std::optional<UsbDeviceIdentity> EmulatedDeviceTree::UsbIdentity(
    std::u16string_view usbInstanceId) {
  std::lock_guard hold(lock_);
  for (const AttachedReader& reader : readers_) {
    if (reader.present && SameInstanceId(reader.nodes.usbInstanceId, usbInstanceId))
      return reader.presented;
  }
  return std::nullopt;
}

std::optional<std::u16string> EmulatedDeviceTree::BlockDevice(std::u16string_view diskPath) {
  std::lock_guard hold(lock_);
  for (const Interface& disk : diskInterfaces_) {
    if (!disk.blockDevice.empty() && disk.path == diskPath)
      return disk.blockDevice;
  }
  return std::nullopt;
}

std::unique_ptr<DeviceInfoSet> EmulatedDeviceTree::OpenSet(InterfaceClass interfaceClass,
                                                           bool /*currentProfileOnly*/) {
  std::lock_guard hold(lock_);
  const auto& interfaces =
      interfaceClass == InterfaceClass::kUsbDevice ? usbInterfaces_ : diskInterfaces_;
  std::vector<SnapshotSet::Entry> entries;
  for (const Interface& interface : interfaces) {
    const Node& node = nodes_[interface.node];
    if (PresentLocked(node))
      entries.push_back({node.instanceId, interface.path});
  }
  return std::make_unique<SnapshotSet>(std::move(entries));
}

std::optional<std::u16string> EmulatedDeviceTree::FirstChild(std::u16string_view instanceId) {
  std::lock_guard hold(lock_);
  const auto parent = FindPresentLocked(instanceId);
  if (!parent)
    return std::nullopt;
  for (const Node& node : nodes_) {
    if (node.parent == parent && PresentLocked(node))
      return node.instanceId;
  }
  return std::nullopt;
}

std::optional<std::u16string> EmulatedDeviceTree::NextSibling(std::u16string_view instanceId) {
  std::lock_guard hold(lock_);
  const auto self = FindPresentLocked(instanceId);
  if (!self || !nodes_[*self].parent)
    return std::nullopt;
  for (std::size_t index = *self + 1; index < nodes_.size(); ++index) {
    const Node& node = nodes_[index];
    if (node.parent == nodes_[*self].parent && PresentLocked(node))
      return node.instanceId;
  }
  return std::nullopt;
}

}  // namespace kq
