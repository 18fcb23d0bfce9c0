#include "discovery/enumerate_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_mutex_factory.h"
#include "device/flash_part.h"
#include "discovery/device_list.h"
#include "ports/device_text.h"
#include "scripted_device_tree.h"
#include "scripted_readers.h"

namespace kq {
namespace {

using test::CountingMutexFactory;
using test::ManualClock;
using test::ScriptedControllers;
using test::ScriptedDeviceTree;

std::u16string Text(const std::string& text) {
  return Utf8ToUtf16(text);
}

std::u16string UsbNode(const std::string& tag) {
  return Text("USB\\VID_1D6B&PID_4806\\" + tag);
}
std::u16string DiskNode(const std::string& tag) {
  return Text("USBSTOR\\DISK&VEN_GENERIC&PROD_STORAGE\\" + tag);
}
std::u16string DiskPath(const std::string& tag) {
  return Text("\\\\?\\usbstor#disk&ven_generic#" + tag + "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
}

std::u16string View(const DeviceText& text) {
  return std::u16string(DeviceTextView(text));
}

class EnumerateDevicesTest : public ::testing::Test {
 protected:
  // The usual reader: a USB node with its disk node right below it.
  test::ScriptedController& AddReader(const std::string& tag, uint8_t chipType = 2) {
    tree.AddNode(UsbNode(tag));
    tree.AddUsbInterface(UsbNode(tag));
    return AddDisk(tag, UsbNode(tag), chipType);
  }

  test::ScriptedController& AddDisk(const std::string& tag, const std::u16string& parent,
                                    uint8_t chipType = 2) {
    tree.AddNode(DiskNode(tag), parent);
    tree.AddDiskInterface(DiskNode(tag), DiskPath(tag));
    auto& controller = readers.Add(DiskPath(tag));
    controller.chipType = chipType;
    return controller;
  }

  bool Enumerate() { return EnumerateDevices(ports, list); }

  void ExpectEmptyList() const {
    EXPECT_EQ(list.records, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_TRUE(list.mutexes.empty());
  }

  // Nothing of the enumeration stays open but the device mutexes of the records.
  void ExpectOnlyDeviceMutexesOpen() const {
    EXPECT_EQ(mutexes.openHandles(), list.count);
    EXPECT_EQ(mutexes.Closes(kDiscoveryMutexName), mutexes.Opens(kDiscoveryMutexName));
    EXPECT_EQ(tree.openSets(), 0);
  }

  ScriptedDeviceTree tree;
  ScriptedControllers readers;
  ManualClock clock;
  CountingMutexFactory mutexes;
  DeviceList list;
  DiscoveryPorts ports{tree, mutexes, CommandChannel{readers, clock}};
};

TEST_F(EnumerateDevicesTest, NoUsbDeviceLeavesTheListAlone) {
  EXPECT_FALSE(Enumerate());
  ExpectEmptyList();
  EXPECT_EQ(list.capacity, 0);
  EXPECT_TRUE(mutexes.opened().empty());
}

// A reader without a card still presents its disk and answers the identify command.
TEST_F(EnumerateDevicesTest, ReaderIsTakenWithItsDiskAndDeviceMutex) {
  AddReader("0001");

  ASSERT_TRUE(Enumerate());

  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.capacity, 1);
  const DeviceRecord& record = list.records[0];
  EXPECT_EQ(View(record.usbInstanceId), UsbNode("0001"));
  EXPECT_EQ(View(record.diskPath), DiskPath("0001"));
  EXPECT_EQ(record.chipType, 2);
  EXPECT_EQ(record.accessMode, access_mode::kSectorStorage);
  EXPECT_EQ(record.flashPart, nullptr);
  EXPECT_EQ(record.flashId, kNoFlashId);
  ASSERT_EQ(list.mutexes.size(), 1u);
  EXPECT_EQ(record.commandMutex, list.mutexes[0].get());
  EXPECT_EQ(mutexes.Opens("[Device0000]"), 1);
  ExpectOnlyDeviceMutexesOpen();
}

TEST_F(EnumerateDevicesTest, KeyboardGivesNoRecord) {
  tree.AddNode(u"USB\\VID_046D&PID_C31C\\1");
  tree.AddNode(u"HID\\VID_046D&PID_C31C&MI_00\\7&1", u"USB\\VID_046D&PID_C31C\\1");
  tree.AddUsbInterface(u"USB\\VID_046D&PID_C31C\\1");

  EXPECT_FALSE(Enumerate());

  ExpectEmptyList();
  EXPECT_TRUE(readers.identified().empty());
  ExpectOnlyDeviceMutexesOpen();
}

TEST_F(EnumerateDevicesTest, KeyboardBesideAReaderLeavesTheReaderAtPositionZero) {
  tree.AddNode(u"USB\\VID_046D&PID_C31C\\1");
  tree.AddUsbInterface(u"USB\\VID_046D&PID_C31C\\1");
  AddReader("0001");

  ASSERT_TRUE(Enumerate());

  EXPECT_EQ(list.capacity, 2);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(View(list.records[0].diskPath), DiskPath("0001"));
  EXPECT_EQ(mutexes.Opens("[Device0000]"), 1);
}

TEST_F(EnumerateDevicesTest, CompositeReaderIsFoundBelowItsFirstChild) {
  const std::u16string usb = UsbNode("0001");
  const std::u16string function = u"USB\\VID_1D6B&PID_4806&MI_00\\6&1";
  tree.AddNode(usb);
  tree.AddNode(function, usb);
  tree.AddUsbInterface(usb);
  AddDisk("0001", function);

  ASSERT_TRUE(Enumerate());

  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(View(list.records[0].diskPath), DiskPath("0001"));
}

TEST_F(EnumerateDevicesTest, TwoSlotReaderGivesOneRecordWithTheFirstChildsDisk) {
  tree.AddNode(UsbNode("0001"));
  tree.AddUsbInterface(UsbNode("0001"));
  AddDisk("slot1", UsbNode("0001"));
  AddDisk("slot2", UsbNode("0001"));

  ASSERT_TRUE(Enumerate());

  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(View(list.records[0].diskPath), DiskPath("slot1"));
  EXPECT_EQ(readers.identified(), std::vector{DiskPath("slot1")});
}

TEST_F(EnumerateDevicesTest, TwoReadersGetTheDeviceMutexesOfTheirPositions) {
  AddReader("0001");
  AddReader("0002");

  ASSERT_TRUE(Enumerate());

  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(View(list.records[0].diskPath), DiskPath("0001"));
  EXPECT_EQ(View(list.records[1].diskPath), DiskPath("0002"));
  const std::vector<std::string> deviceMutexes = {"[Device0000]", "[Device0001]"};
  std::vector<std::string> opened;
  for (const auto& name : mutexes.opened()) {
    if (name != kDiscoveryMutexName && !name.starts_with("[Reader "))
      opened.push_back(name);
  }
  EXPECT_EQ(opened, deviceMutexes);
  ASSERT_EQ(list.mutexes.size(), 2u);
  EXPECT_EQ(list.records[0].commandMutex, list.mutexes[0].get());
  EXPECT_EQ(list.records[1].commandMutex, list.mutexes[1].get());
  ExpectOnlyDeviceMutexesOpen();
}

TEST_F(EnumerateDevicesTest, SpiFlashReaderIsTakenWithItsFlashPart) {
  AddReader("0001", 1).flashIds[0x9F] = {0xEF, 0x40, 0x18};

  ASSERT_TRUE(Enumerate());

  ASSERT_EQ(list.count, 1);
  const DeviceRecord& record = list.records[0];
  EXPECT_EQ(record.chipType, 1);
  EXPECT_EQ(record.accessMode, access_mode::kSpiFlash);
  EXPECT_EQ(record.flashId, 62u);
  EXPECT_EQ(record.flashPart, &FlashPartTable[62]);
}

TEST_F(EnumerateDevicesTest, SpiFlashReaderWhoseFlashNeverAnswersGivesNoRecord) {
  AddReader("0001", 1);

  EXPECT_FALSE(Enumerate());

  ExpectEmptyList();
  ExpectOnlyDeviceMutexesOpen();
}

TEST_F(EnumerateDevicesTest, ControllerThatDoesNotAnswerGivesNoRecord) {
  AddReader("0001").chipType.reset();

  EXPECT_FALSE(Enumerate());

  ExpectEmptyList();
  EXPECT_FALSE(readers.identified().empty());
}

struct ChipTypeCase {
  uint8_t chipType;
  bool taken;
  int32_t accessMode;
};

class ChipTypeTest : public EnumerateDevicesTest,
                     public ::testing::WithParamInterface<ChipTypeCase> {};

TEST_P(ChipTypeTest, DecidesWhetherAndHowTheReaderIsUsed) {
  AddReader("0001", GetParam().chipType);

  ASSERT_EQ(Enumerate(), GetParam().taken);

  if (!GetParam().taken) {
    ExpectEmptyList();
    return;
  }
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.records[0].chipType, GetParam().chipType);
  EXPECT_EQ(list.records[0].accessMode, GetParam().accessMode);
  EXPECT_EQ(list.records[0].flashPart, nullptr);
  EXPECT_EQ(list.records[0].flashId, kNoFlashId);
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfController, ChipTypeTest,
                         ::testing::Values(ChipTypeCase{0, true, access_mode::kOther},
                                           ChipTypeCase{2, true, access_mode::kSectorStorage},
                                           ChipTypeCase{3, true, access_mode::kNoFlash},
                                           ChipTypeCase{4, false, 0}, ChipTypeCase{255, false, 0}));

// How the identity of the USB device and the disk are read: what cannot be read, or does not
// fit, hides the reader; the longest texts that fit still work.
struct IdentityCase {
  const char* name;
  std::size_t usbIdLength = 0;   // 0: the usual ID
  std::size_t diskIdLength = 0;  // 0: the usual ID
  std::size_t pathLength = 0;    // 0: the usual path
  bool usbIdReadable = true;
  bool diskIdReadable = true;
  bool pathReadable = true;
  bool taken = true;
};

std::u16string PaddedTo(std::u16string text, std::size_t length) {
  if (length != 0)
    text.resize(length, u'X');
  return text;
}

class IdentityTest : public EnumerateDevicesTest,
                     public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityTest, IsReadWithinItsLimits) {
  const IdentityCase& c = GetParam();
  const std::u16string usb = PaddedTo(UsbNode("0001"), c.usbIdLength);
  const std::u16string disk = PaddedTo(DiskNode("0001"), c.diskIdLength);
  const std::u16string path = PaddedTo(DiskPath("0001"), c.pathLength);
  tree.AddNode(usb);
  tree.AddNode(disk, usb);
  tree.AddUsbInterface(usb).instanceIdReadable = c.usbIdReadable;
  auto& diskInterface = tree.AddDiskInterface(disk, path);
  diskInterface.instanceIdReadable = c.diskIdReadable;
  diskInterface.pathReadable = c.pathReadable;
  readers.Add(path);

  ASSERT_EQ(Enumerate(), c.taken);

  if (c.taken) {
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(View(list.records[0].usbInstanceId), usb);
    EXPECT_EQ(View(list.records[0].diskPath), path);
  } else {
    ExpectEmptyList();
    EXPECT_TRUE(readers.identified().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, IdentityTest,
    ::testing::Values(
        IdentityCase{.name = "Usual"},
        IdentityCase{.name = "UsbIdUnreadable", .usbIdReadable = false, .taken = false},
        IdentityCase{.name = "UsbIdOf259Units", .usbIdLength = 259},
        IdentityCase{.name = "UsbIdOf260Units", .usbIdLength = 260, .taken = false},
        IdentityCase{.name = "DiskIdUnreadable", .diskIdReadable = false, .taken = false},
        IdentityCase{.name = "DiskIdOf259Units", .diskIdLength = 259},
        IdentityCase{.name = "DiskIdOf260Units", .diskIdLength = 260, .taken = false},
        IdentityCase{.name = "PathUnreadable", .pathReadable = false, .taken = false},
        IdentityCase{.name = "PathOf257Units", .pathLength = 257},
        IdentityCase{.name = "PathOf258Units", .pathLength = 258, .taken = false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnumerateDevicesTest, DiskIdsAreComparedIgnoringCase) {
  tree.AddNode(UsbNode("0001"));
  tree.AddNode(DiskNode("abc"), UsbNode("0001"));
  tree.AddUsbInterface(UsbNode("0001"));
  tree.AddDiskInterface(DiskNode("ABC"), DiskPath("abc"));
  readers.Add(DiskPath("abc"));

  ASSERT_TRUE(Enumerate());
  EXPECT_EQ(View(list.records[0].diskPath), DiskPath("abc"));
}

TEST_F(EnumerateDevicesTest, NextInterfaceOfTheDiskIsUsedWhenAPathCannotBeRead) {
  tree.AddNode(UsbNode("0001"));
  tree.AddNode(DiskNode("0001"), UsbNode("0001"));
  tree.AddUsbInterface(UsbNode("0001"));
  tree.AddDiskInterface(DiskNode("0001"), DiskPath("first")).pathReadable = false;
  tree.AddDiskInterface(DiskNode("0001"), DiskPath("second"));
  readers.Add(DiskPath("first"));
  readers.Add(DiskPath("second"));

  ASSERT_TRUE(Enumerate());
  EXPECT_EQ(View(list.records[0].diskPath), DiskPath("second"));
}

// A deep tree whose nodes own no disk: every candidate the walk allows is tried, each under a
// discovery mutex of its own that is closed again.
TEST_F(EnumerateDevicesTest, ReaderWithoutDiskTriesEighteenCandidates) {
  const std::u16string usb = UsbNode("0001");
  tree.AddNode(usb);
  tree.AddUsbInterface(usb);
  for (int sibling = 0; sibling < 12; ++sibling) {
    const std::u16string node = usb + u"\\" + Text(std::to_string(sibling));
    tree.AddNode(node, usb);
    tree.AddNode(node + u"\\child", node);
  }

  EXPECT_FALSE(Enumerate());

  EXPECT_EQ(mutexes.Opens(kDiscoveryMutexName), 18);
  ExpectOnlyDeviceMutexesOpen();
}

TEST_F(EnumerateDevicesTest, CandidateWithoutDiscoveryMutexIsSkipped) {
  AddReader("0001");
  mutexes.Refuse(kDiscoveryMutexName, 1);  // the USB node's turn

  ASSERT_TRUE(Enumerate());
  EXPECT_EQ(View(list.records[0].diskPath), DiskPath("0001"));
}

TEST_F(EnumerateDevicesTest, NoDiscoveryMutexAtAllSendsNothing) {
  AddReader("0001");
  mutexes.Refuse(kDiscoveryMutexName);

  EXPECT_FALSE(Enumerate());

  ExpectEmptyList();
  EXPECT_TRUE(readers.identified().empty());
}

TEST_F(EnumerateDevicesTest, MissingDeviceMutexGivesUpWithAnEmptyList) {
  AddReader("0001");
  AddReader("0002");
  mutexes.Refuse("[Device0001]");

  EXPECT_FALSE(Enumerate());

  ExpectEmptyList();
  EXPECT_EQ(mutexes.openHandles(), 0);
  EXPECT_EQ(mutexes.Closes("[Device0000]"), 1);
  EXPECT_EQ(tree.openSets(), 0);
}

TEST_F(EnumerateDevicesTest, UsbSetThatCannotBeOpenedGivesAnEmptyList) {
  AddReader("0001");
  tree.RefuseSet(InterfaceClass::kUsbDevice, /*currentProfileOnly=*/true);

  EXPECT_FALSE(Enumerate());

  ExpectEmptyList();
  EXPECT_EQ(list.capacity, 0);
}

// Callers free a list before they enumerate into it again; one that forgets must neither leak
// the earlier handles nor keep the earlier records.
TEST_F(EnumerateDevicesTest, ListHandedInFullIsReleasedFirst) {
  AddReader("0001");
  AddReader("0002");
  ASSERT_TRUE(Enumerate());

  ASSERT_TRUE(Enumerate());

  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.capacity, 2);
  EXPECT_EQ(View(list.records[0].diskPath), DiskPath("0001"));
  EXPECT_EQ(View(list.records[1].diskPath), DiskPath("0002"));
  EXPECT_EQ(mutexes.Closes("[Device0000]"), 1);
  EXPECT_EQ(mutexes.Closes("[Device0001]"), 1);
  ExpectOnlyDeviceMutexesOpen();
}

}  // namespace
}  // namespace kq
