/*
 * Runs SysfsDeviceTree over each recorded tree in kTrees through three parameterized tests. These
 * check the USB device and disk sets in order, the children of chosen nodes, and the disk that
 * discovery's candidate walk finds from each USB device. The helpers turn the tree's UTF-16 IDs
 * into UTF-8 and cap every loop, so a tree whose links loop ends the test instead of hanging it.
 * kDev takes the place of /dev, so device paths appear as "/test-dev/sg2".
 */
#include "platform/linux/sysfs_device_tree.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "discovery/candidate_walk.h"
#include "discovery/disk_interface.h"
#include "linux_sysfs/recorded_trees.h"
#include "ports/device_text.h"

namespace kq {
namespace {

// Instance IDs are paths relative to the tree's devices folder that begin with these prefixes.
const std::string kUsb1 = "pci0000:00/0000:00:14.0/usb1/";
const std::string kSata = "pci0000:00/0000:00:17.0/";
const char* const kDev = "/test-dev";

// Defaulted == lets EXPECT_EQ compare whole vectors, and PrintTo gives readable failure output.
struct Element {
  std::string instanceId;
  std::optional<std::string> interfacePath;
  bool operator==(const Element&) const = default;
};

void PrintTo(const Element& element, std::ostream* out) {
  *out << element.instanceId << " -> " << element.interfacePath.value_or("(none)");
}

struct NodeChildren {
  std::string node;
  std::vector<std::string> children;
};

// children lists only the nodes that are checked, not every node in the tree.
struct TreeCase {
  const char* tree;
  std::vector<Element> usbDevices;
  std::vector<Element> disks;
  std::vector<NodeChildren> children;
  // What discovery's walk finds for each USB device, in set order.
  std::vector<std::optional<std::string>> diskFound;
};

void PrintTo(const TreeCase& tree, std::ostream* out) {
  *out << tree.tree;
}

// A set that fails to open gives an empty vector, which fails against any non-empty expectation;
// more than 64 entries are not read.
std::vector<Element> ReadSet(DeviceTree& tree, InterfaceClass interfaceClass) {
  std::vector<Element> elements;
  const auto set = tree.OpenSet(interfaceClass, true);
  if (!set)
    return elements;
  for (uint32_t i = 0; set->HasInterface(i) && i < 64; ++i) {
    // A missing instance ID shows up as "(none)".
    Element element{Utf16ToUtf8(set->InstanceId(i).value_or(u"(none)")), std::nullopt};
    if (const auto path = set->InterfacePath(i))
      element.interfacePath = Utf16ToUtf8(*path);
    elements.push_back(std::move(element));
  }
  return elements;
}

// Follows FirstChild and then NextSibling until nothing comes back, keeping at most 16 children.
std::vector<std::string> Children(DeviceTree& tree, const std::string& node) {
  std::vector<std::string> children;
  for (auto child = tree.FirstChild(Utf8ToUtf16(node)); child && children.size() < 16;
       child = tree.NextSibling(*child)) {
    children.push_back(Utf16ToUtf8(*child));
  }
  return children;
}

// The callback returns false as soon as FindDiskInterfacePath gives a path; if no candidate yields
// one, the result is nullopt.
std::optional<std::string> DiskFoundFor(DeviceTree& tree, const std::string& usbDevice) {
  std::optional<std::u16string> found;
  WalkCandidates(tree, Utf8ToUtf16(usbDevice), [&](std::u16string_view candidate) {
    found = FindDiskInterfacePath(tree, candidate);
    return !found.has_value();
  });
  if (!found)
    return std::nullopt;
  return Utf16ToUtf8(*found);
}

// In two_slot_reader the walk yields the first LUN's sg2; in hub_with_keyboard neither USB device
// reaches a disk, and the SATA disk stays unrelated. reader_without_sg finds sdb. In hostile, 1-13
// has no interface path and no disk, ata2's disk has no path, and 1-5 has no children.
// devices_link_out has empty sets.
const TreeCase kTrees[] = {
    {"single_reader",
     {{kUsb1 + "1-2", "/test-dev/bus/usb/001/003"}},
     {{kUsb1 + "1-2/1-2:1.0/6:0:0:0", "/test-dev/sg2"}},
     {{kUsb1 + "1-2", {kUsb1 + "1-2/1-2:1.0"}},
      {kUsb1 + "1-2/1-2:1.0", {kUsb1 + "1-2/1-2:1.0/6:0:0:0"}},
      {kUsb1 + "1-2/1-2:1.0/6:0:0:0", {}}},
     {"/test-dev/sg2"}},
    {"composite_reader",
     {{kUsb1 + "1-4", "/test-dev/bus/usb/001/005"}},
     {{kUsb1 + "1-4/1-4:1.1/7:0:0:0", "/test-dev/sg3"}},
     {{kUsb1 + "1-4", {kUsb1 + "1-4/1-4:1.0", kUsb1 + "1-4/1-4:1.1"}},
      {kUsb1 + "1-4/1-4:1.0", {}},  // the HID device below it is no node of this tree
      {kUsb1 + "1-4/1-4:1.1", {kUsb1 + "1-4/1-4:1.1/7:0:0:0"}}},
     {"/test-dev/sg3"}},
    {"two_slot_reader",
     {{kUsb1 + "1-3", "/test-dev/bus/usb/001/004"}},
     {{kUsb1 + "1-3/1-3:1.0/8:0:0:0", "/test-dev/sg2"},
      {kUsb1 + "1-3/1-3:1.0/8:0:0:1", "/test-dev/sg3"}},
     {{kUsb1 + "1-3/1-3:1.0", {kUsb1 + "1-3/1-3:1.0/8:0:0:0", kUsb1 + "1-3/1-3:1.0/8:0:0:1"}}},
     {"/test-dev/sg2"}},
    {"hub_with_keyboard",
     {{kUsb1 + "1-1", "/test-dev/bus/usb/001/002"},
      {kUsb1 + "1-1/1-1.2", "/test-dev/bus/usb/001/003"}},
     {{kSata + "ata1/0:0:0:0", "/test-dev/sg0"}},
     {{kUsb1 + "1-1", {kUsb1 + "1-1/1-1:1.0"}},  // the keyboard is no child of its hub
      {kUsb1 + "1-1/1-1:1.0", {}},
      {"pci0000:00/0000:00:14.0/usb1", {kUsb1 + "1-0:1.0"}}},
     {std::nullopt, std::nullopt}},
    {"two_readers",
     {{kUsb1 + "1-2", "/test-dev/bus/usb/001/003"}, {kUsb1 + "1-10", "/test-dev/bus/usb/001/007"}},
     {{kUsb1 + "1-2/1-2:1.0/9:0:0:0", "/test-dev/sg4"},
      {kUsb1 + "1-10/1-10:1.0/12:0:0:0", "/test-dev/sg5"}},
     {{kUsb1 + "1-10", {kUsb1 + "1-10/1-10:1.0"}}},
     {"/test-dev/sg4", "/test-dev/sg5"}},
    {"reader_without_sg",
     {{kUsb1 + "1-2", "/test-dev/bus/usb/001/003"}},
     {{kUsb1 + "1-2/1-2:1.0/6:0:0:0", "/test-dev/sdb"}},
     {},
     {"/test-dev/sdb"}},
    // Links out of the root, dangling, looping or renamed links are no devices; a FIFO
    // attribute and a disk without device nodes give no path; a link in place of a SCSI host
    // is no child.
    {"hostile",
     {{kUsb1 + "1-2", "/test-dev/bus/usb/001/003"}, {kUsb1 + "1-13", std::nullopt}},
     {{kUsb1 + "1-2/1-2:1.0/6:0:0:0", "/test-dev/sg2"}, {kSata + "ata2/10:0:0:0", std::nullopt}},
     {{kUsb1 + "1-2/1-2:1.0", {kUsb1 + "1-2/1-2:1.0/6:0:0:0"}}, {kUsb1 + "1-5", {}}},
     {"/test-dev/sg2", std::nullopt}},
    {"devices_link_out", {}, {}, {{kUsb1 + "1-5", {}}}, {}},
};

class SysfsDeviceTreeTest : public ::testing::TestWithParam<TreeCase> {
 protected:
  // A failed generation stops each test before it reads a missing tree.
  void SetUp() override { ASSERT_TRUE(test::SharedRecordedTrees().Ready()); }

  static SysfsDeviceTree Tree() {
    return SysfsDeviceTree(test::SharedRecordedTrees().Root(GetParam().tree), kDev);
  }
};

// Order matters, because the whole vectors are compared.
TEST_P(SysfsDeviceTreeTest, SetsHoldThePresentDevicesInOrder) {
  SysfsDeviceTree tree = Tree();
  EXPECT_EQ(ReadSet(tree, InterfaceClass::kUsbDevice), GetParam().usbDevices);
  EXPECT_EQ(ReadSet(tree, InterfaceClass::kDisk), GetParam().disks);
}

TEST_P(SysfsDeviceTreeTest, NodesHaveTheirInterfacesAndLunsAsChildren) {
  SysfsDeviceTree tree = Tree();
  for (const NodeChildren& node : GetParam().children) {
    EXPECT_EQ(Children(tree, node.node), node.children) << node.node;
  }
}

// The result has one entry per USB device in set order, so its count must match diskFound too.
TEST_P(SysfsDeviceTreeTest, DiscoveryWalkReachesTheReadersDisk) {
  SysfsDeviceTree tree = Tree();
  std::vector<std::optional<std::string>> found;
  for (const Element& usbDevice : ReadSet(tree, InterfaceClass::kUsbDevice)) {
    found.push_back(DiskFoundFor(tree, usbDevice.instanceId));
  }
  EXPECT_EQ(found, GetParam().diskFound);
}

// Each instance is named after its tree, for example
// "RecordedTrees/SysfsDeviceTreeTest.…/hostile".
INSTANTIATE_TEST_SUITE_P(RecordedTrees, SysfsDeviceTreeTest, ::testing::ValuesIn(kTrees),
                         [](const auto& info) { return std::string(info.param.tree); });

}  // namespace
}  // namespace kq
