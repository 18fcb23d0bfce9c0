#include "platform/linux/sysfs_device_sets.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <tuple>

#include "platform/linux/sysfs_directory.h"
#include "platform/linux/sysfs_names.h"
#include "ports/device_text.h"

namespace kq::sysfs {

namespace fs = std::filesystem;

namespace {

// A set element before it is written out, with the key that orders the set.
template <typename Key>
struct Found {
  Key key;
  std::string instanceId;
  std::optional<std::string> interfacePath;
};

template <typename Key>
std::vector<DeviceSetElement> SortedElements(std::vector<Found<Key>> found) {
  std::sort(found.begin(), found.end(), [](const Found<Key>& a, const Found<Key>& b) {
    return std::tie(a.key, a.instanceId) < std::tie(b.key, b.instanceId);
  });
  std::vector<DeviceSetElement> elements;
  for (const Found<Key>& device : found) {
    std::optional<std::u16string> path;
    if (device.interfacePath)
      path = Utf8ToUtf16(*device.interfacePath);
    elements.push_back({Utf8ToUtf16(device.instanceId), std::move(path)});
  }
  return elements;
}

std::optional<uint32_t> ReadNumberAttribute(const fs::path& path) {
  const auto text = ReadAttribute(path);
  if (!text)
    return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size())
    return std::nullopt;
  return value;
}

// The usbfs node of a USB device, "/dev/bus/usb/001/003".
std::optional<std::string> UsbDeviceFile(const fs::path& node, const fs::path& deviceDirectory) {
  const auto bus = ReadNumberAttribute(node / "busnum");
  const auto device = ReadNumberAttribute(node / "devnum");
  if (!bus || !device)
    return std::nullopt;
  char name[32];
  std::snprintf(name, sizeof name, "%03u/%03u", static_cast<unsigned>(*bus),
                static_cast<unsigned>(*device));
  return (deviceDirectory / "bus/usb" / name).string();
}

// The one device file a class subdirectory ("scsi_generic", "block") of a node names.
std::optional<std::string> ClassDeviceFile(const fs::path& node, std::string_view className,
                                           const fs::path& deviceDirectory) {
  const std::vector<std::string> names = SubdirectoryNames(node / className);
  if (names.empty())
    return std::nullopt;
  return (deviceDirectory / names.front()).string();
}

// The generic node first: it opens even without a card, where the block node refuses.
std::optional<std::string> DiskDeviceFile(const fs::path& node, const fs::path& deviceDirectory) {
  if (auto generic = ClassDeviceFile(node, "scsi_generic", deviceDirectory))
    return generic;
  return ClassDeviceFile(node, "block", deviceDirectory);
}

// The entries of a directory of links given relative to the root, e.g. "bus/usb/devices".
std::vector<std::string> LinkNames(const ConfinedRoot& root, const fs::path& directory) {
  const auto physical = root.Resolve(directory);
  return physical ? EntryNames(*physical) : std::vector<std::string>{};
}

}  // namespace

std::vector<DeviceSetElement> PresentUsbDevices(const ConfinedRoot& root,
                                                const fs::path& deviceDirectory) {
  const fs::path links = "bus/usb/devices";
  std::vector<Found<std::vector<uint32_t>>> found;
  for (const std::string& name : LinkNames(root, links)) {
    auto portPath = ParseUsbDeviceName(name);  // nothing for interfaces and root hubs
    if (!portPath)
      continue;
    const auto node = root.Resolve(links / name);
    // The node carries the link's name; anything else is not the device the link claims, and
    // two links cannot name one node.
    if (!node || node->filename() != name || !IsRealDirectory(*node))
      continue;
    auto instanceId = root.RelativeToDevices(*node);
    if (!instanceId)
      continue;
    found.push_back(
        {std::move(*portPath), std::move(*instanceId), UsbDeviceFile(*node, deviceDirectory)});
  }
  return SortedElements(std::move(found));
}

std::vector<DeviceSetElement> PresentDisks(const ConfinedRoot& root,
                                           const fs::path& deviceDirectory) {
  const fs::path links = "class/scsi_disk";
  std::vector<Found<ScsiAddress>> found;
  for (const std::string& name : LinkNames(root, links)) {
    // Each entry leads to "<node>/scsi_disk/<name>" inside the SCSI device's node.
    // Requiring the entry's own name at the end keeps two entries from naming one disk.
    const auto classDevice = root.Resolve(links / name);
    if (!classDevice || classDevice->filename() != name || !IsRealDirectory(*classDevice)) {
      continue;
    }
    const fs::path classDirectory = classDevice->parent_path();
    if (classDirectory.filename() != "scsi_disk")
      continue;
    const fs::path node = classDirectory.parent_path();
    const auto address = ParseScsiAddress(node.filename().string());
    const auto relative = root.RelativeToDevices(node);
    if (!address || !relative)
      continue;
    found.push_back(
        {*address, FlattenScsiLevels(*relative), DiskDeviceFile(node, deviceDirectory)});
  }
  return SortedElements(std::move(found));
}

}  // namespace kq::sysfs
