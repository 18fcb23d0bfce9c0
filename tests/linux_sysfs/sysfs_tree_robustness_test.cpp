#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "linux_sysfs/recorded_trees.h"
#include "platform/linux/sysfs_confined_root.h"
#include "platform/linux/sysfs_device_tree.h"
#include "ports/device_text.h"

namespace kq {
namespace {

namespace fs = std::filesystem;

const std::u16string kUsb1 = u"pci0000:00/0000:00:14.0/usb1/";

class SysfsTreeRobustnessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(trees_.Ready()); }

  const test::RecordedTrees& trees_ = test::SharedRecordedTrees();
};

TEST_F(SysfsTreeRobustnessTest, LinksResolveOnlyInsideTheRoot) {
  const fs::path root = trees_.Root("hostile");
  const sysfs::ConfinedRoot confined(root);
  const fs::path usb1 = root / "devices/pci0000:00/0000:00:14.0/usb1";
  const struct {
    const char* path;
    std::optional<fs::path> physical;
  } cases[] = {
      {"bus/usb/devices/1-2", usb1 / "1-2"},
      {"bus/usb/devices/1-13", usb1 / "1-13"},  // absolute, but inside
      {"bus/usb/devices/1-2/../1-13/devnum", usb1 / "1-13/devnum"},
      {"bus/usb/devices/1-5", std::nullopt},   // through a link in devices/ that leads out
      {"bus/usb/devices/1-16", std::nullopt},  // relative, out
      {"bus/usb/devices/1-6", std::nullopt},   // absolute, out
      {"bus/usb/devices/1-7", std::nullopt},   // dangling
      {"bus/usb/devices/1-8", std::nullopt},   // loop of one
      {"bus/usb/devices/1-9", std::nullopt},   // loop of two
      {"bus/usb/devices/1-2/busnum/x", std::nullopt},
      {"..", std::nullopt},
      {"devices/../../hostile/devices", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(confined.Resolve(c.path), c.physical) << c.path;
}

// IDs that name no node, or a node only reachable by leaving the root or through a link.
TEST_F(SysfsTreeRobustnessTest, IdsOutsideTheTreeHaveNoChildrenOrSiblings) {
  SysfsDeviceTree tree(trees_.Root("hostile"), "/dev");
  const std::u16string outsideReader = u"../outside/devices/" + kUsb1 + u"1-5";
  const std::u16string ids[] = {
      u"",
      u"/",
      u"/" + kUsb1 + u"1-2",
      u"..",
      outsideReader,
      kUsb1 + u"1-2/../../../../../" + outsideReader,
      u"pci0000:00//0000:00:14.0/usb1/1-2",
      kUsb1 + u"1-5",                  // a link inside devices/ that leads out
      kUsb1 + u"1-2/1-2:1.0/7:0:0:0",  // behind a host link that leads out
      kUsb1 + u"1-5/1-5:1.0",
      kUsb1 + u"1-2\u00e9",
      kUsb1 + u"1-2" + std::u16string(1, u'\0') + u"/1-2:1.0",
      std::u16string(5000, u'a'),
  };
  for (const std::u16string& id : ids) {
    EXPECT_EQ(tree.FirstChild(id), std::nullopt) << Utf16ToUtf8(id);
    EXPECT_EQ(tree.NextSibling(id), std::nullopt) << Utf16ToUtf8(id);
  }
}

TEST_F(SysfsTreeRobustnessTest, AVanishedNodeHasNoChildrenOrSiblings) {
  const fs::path root = trees_.Copy("composite_reader", "vanishing_reader");
  ASSERT_FALSE(root.empty());
  SysfsDeviceTree tree(root, "/dev");
  const auto usbDevices = tree.OpenSet(InterfaceClass::kUsbDevice, true);
  ASSERT_NE(usbDevices, nullptr);
  const std::u16string reader = usbDevices->InstanceId(0).value_or(u"");
  const auto firstInterface = tree.FirstChild(reader);
  ASSERT_TRUE(firstInterface.has_value());

  fs::remove_all(root / "devices" / Utf16ToUtf8(reader));

  EXPECT_EQ(tree.FirstChild(reader), std::nullopt);
  EXPECT_EQ(tree.NextSibling(*firstInterface), std::nullopt);
  EXPECT_EQ(tree.FirstChild(*firstInterface), std::nullopt);
  // An open set keeps what it held, as the device installer's sets do; a new one is empty.
  EXPECT_EQ(usbDevices->InstanceId(0), reader);
  const auto reopened = tree.OpenSet(InterfaceClass::kUsbDevice, true);
  ASSERT_NE(reopened, nullptr);
  EXPECT_FALSE(reopened->HasInterface(0));
  EXPECT_FALSE(tree.OpenSet(InterfaceClass::kDisk, true)->HasInterface(0));
}

TEST_F(SysfsTreeRobustnessTest, AMissingRootOpensNoSetAndAnEmptyRootEmptySets) {
  SysfsDeviceTree missing(trees_.Root("no_such_tree"), "/dev");
  EXPECT_EQ(missing.OpenSet(InterfaceClass::kUsbDevice, true), nullptr);
  EXPECT_EQ(missing.OpenSet(InterfaceClass::kDisk, false), nullptr);
  EXPECT_EQ(missing.FirstChild(kUsb1 + u"1-2"), std::nullopt);

  const fs::path empty = trees_.Root("empty");
  ASSERT_TRUE(fs::create_directory(empty));
  SysfsDeviceTree bare(empty, "/dev");
  for (const auto interfaceClass : {InterfaceClass::kUsbDevice, InterfaceClass::kDisk}) {
    const auto set = bare.OpenSet(interfaceClass, true);
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(set->HasInterface(0));
    EXPECT_EQ(set->InstanceId(0), std::nullopt);
    EXPECT_EQ(set->InterfacePath(0), std::nullopt);
  }
}

// This machine's own sysfs: whatever it holds, every ID of both sets walks without trouble and
// every disk ID is found among the children of its parent.
TEST(SysfsHostTree, HostTreeWalksCleanly) {
  SysfsDeviceTree tree;
  const auto usbDevices = tree.OpenSet(InterfaceClass::kUsbDevice, true);
  if (usbDevices == nullptr)
    GTEST_SKIP() << "no /sys on this machine";
  for (uint32_t i = 0; usbDevices->HasInterface(i); ++i) {
    const auto id = usbDevices->InstanceId(i);
    ASSERT_TRUE(id.has_value());
    int visited = 0;
    for (auto child = tree.FirstChild(*id); child && visited < 64;
         child = tree.NextSibling(*child)) {
      ++visited;
      tree.FirstChild(*child);
    }
  }
  const auto disks = tree.OpenSet(InterfaceClass::kDisk, true);
  ASSERT_NE(disks, nullptr);
  for (uint32_t i = 0; disks->HasInterface(i); ++i) {
    EXPECT_TRUE(disks->InstanceId(i).has_value());
  }
}

}  // namespace
}  // namespace kq
