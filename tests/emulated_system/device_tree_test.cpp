#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/vendor_commands.h"
#include "discovery/disk_interface.h"
#include "ports/device_text.h"
#include "system_test_support.h"

namespace kq::test {
namespace {

struct ExpectedRecord {
  std::size_t reader;  // whose first disk path the record holds
  uint8_t chipType;
  int32_t accessMode;
  uint32_t flashId;
};

struct EnumerationCase {
  const char* name;
  EmulatorSetup setup;
  std::vector<ExpectedRecord> records;
};

EmulatorSetup Readers(std::vector<EmulatedReaderSetup> readers, int otherUsbDevices = 0) {
  return EmulatorSetup{std::move(readers), otherUsbDevices};
}

class EnumerationThroughTree : public testing::TestWithParam<EnumerationCase> {};

TEST_P(EnumerationThroughTree, FindsTheReadersDiscoveryShouldFind) {
  const EnumerationCase& c = GetParam();
  auto system = MakeSystem(c.setup);
  ASSERT_TRUE(system);
  DeviceList list;
  const bool found = EnumerateDevices(system->ports(), list);

  EXPECT_EQ(found, !c.records.empty());
  ASSERT_EQ(list.count, static_cast<int32_t>(c.records.size()));
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    const DeviceRecord& record = list.records[i];
    const ExpectedRecord& expected = c.records[i];
    SCOPED_TRACE("record " + std::to_string(i));
    const ReaderNodes nodes = system->tree().Reader(expected.reader);
    EXPECT_EQ(DeviceTextView(record.diskPath), nodes.diskPaths.front());
    EXPECT_EQ(DeviceTextView(record.usbInstanceId), nodes.usbInstanceId);
    EXPECT_EQ(record.chipType, expected.chipType);
    EXPECT_EQ(record.accessMode, expected.accessMode);
    EXPECT_EQ(record.flashId, expected.flashId);
    EXPECT_EQ(record.flashPart != nullptr, expected.flashId != kNoFlashId);
  }
}

INSTANTIATE_TEST_SUITE_P(
    DeviceTrees, EnumerationThroughTree,
    testing::Values(
        EnumerationCase{"Simple", Readers({ReaderOf(1)}), {{0, 1, access_mode::kSpiFlash, 61}}},
        EnumerationCase{"Composite",
                        Readers({ReaderOf(1, Attachment::kComposite)}),
                        {{0, 1, access_mode::kSpiFlash, 61}}},
        EnumerationCase{"TwoSlotsGiveOneRecord",
                        Readers({ReaderOf(1, Attachment::kTwoSlots)}),
                        {{0, 1, access_mode::kSpiFlash, 61}}},
        EnumerationCase{
            "TwoReaders",
            Readers({ReaderOf(1), ReaderOf(2, Attachment::kComposite)}),
            {{0, 1, access_mode::kSpiFlash, 61}, {1, 2, access_mode::kSectorStorage, kNoFlashId}}},
        EnumerationCase{"KeyboardOnly", Readers({}, 1), {}},
        EnumerationCase{"OtherDevicesAroundAReader",
                        Readers({ReaderOf(1)}, 9),
                        {{0, 1, access_mode::kSpiFlash, 61}}},
        EnumerationCase{"ChipType4IsRefused", Readers({ReaderOf(4)}), {}},
        EnumerationCase{"ChipType2HasSectorStorage",
                        Readers({ReaderOf(2)}),
                        {{0, 2, access_mode::kSectorStorage, kNoFlashId}}},
        EnumerationCase{"ChipType3HasNoFlash",
                        Readers({ReaderOf(3)}),
                        {{0, 3, access_mode::kNoFlash, kNoFlashId}}}),
    [](const testing::TestParamInfo<EnumerationCase>& info) { return info.param.name; });

// The nodes the candidate walk meets: which of them own a disk interface.
std::optional<std::u16string> DiskOf(DeviceTree& tree, const std::optional<std::u16string>& node) {
  return node ? FindDiskInterfacePath(tree, *node) : std::nullopt;
}

TEST(EmulatedDeviceTree, CompositeReaderHangsItsDiskBelowTheFirstChild) {
  auto system = MakeSystem(Readers({ReaderOf(1, Attachment::kComposite)}));
  ASSERT_TRUE(system);
  EmulatedDeviceTree& tree = system->tree();
  const ReaderNodes nodes = tree.Reader(0);

  const auto firstChild = tree.FirstChild(nodes.usbInstanceId);
  ASSERT_TRUE(firstChild);
  EXPECT_FALSE(DiskOf(tree, nodes.usbInstanceId));
  EXPECT_FALSE(DiskOf(tree, firstChild));
  EXPECT_EQ(DiskOf(tree, tree.FirstChild(*firstChild)), nodes.diskPaths.front());
  // The second interface is a HID function without a disk.
  const auto secondChild = tree.NextSibling(*firstChild);
  ASSERT_TRUE(secondChild);
  EXPECT_FALSE(DiskOf(tree, secondChild));
  EXPECT_FALSE(DiskOf(tree, tree.FirstChild(*secondChild)));
}

TEST(EmulatedDeviceTree, BothSlotsOfAReaderAnswerTheSameController) {
  auto system = MakeSystem(Readers({ReaderOf(1, Attachment::kTwoSlots)}));
  ASSERT_TRUE(system);
  const ReaderNodes nodes = system->tree().Reader(0);
  ASSERT_EQ(nodes.diskPaths.size(), 2u);
  EXPECT_NE(nodes.diskPaths[0], nodes.diskPaths[1]);
  EXPECT_EQ(DiskOf(system->tree(), system->tree().FirstChild(nodes.usbInstanceId)),
            nodes.diskPaths[0]);

  auto mutex = system->mutexes().OpenOrCreate("[Device0000]");
  for (const std::u16string& path : nodes.diskPaths) {
    DeviceRecord record{};
    SetDeviceText(record.diskPath, path);
    record.commandMutex = mutex.get();
    IdentifyReply reply{};
    const uint64_t before = system->reader(0).CommandsReceived();
    EXPECT_EQ(IdentifyController(system->ports().channel, record, &reply), 1);
    EXPECT_EQ(reply.chipType(), 1);
    EXPECT_EQ(system->reader(0).CommandsReceived(), before + 1);
  }
}

TEST(EmulatedDeviceTree, TwoReadersGetTheDeviceMutexesOfTheirPositions) {
  auto system = MakeSystem(Readers({ReaderOf(1), ReaderOf(1)}));
  ASSERT_TRUE(system);
  DeviceList list;
  ASSERT_TRUE(EnumerateDevices(system->ports(), list));
  ASSERT_EQ(list.count, 2);

  // The named mutexes do not nest: while this thread holds [Device0001], only the second
  // record's mutex is taken.
  auto second = system->mutexes().OpenOrCreate("[Device0001]");
  ASSERT_TRUE(second->Wait(0));
  EXPECT_FALSE(list.records[1].commandMutex->Wait(0));
  ASSERT_TRUE(list.records[0].commandMutex->Wait(0));
  list.records[0].commandMutex->Release();
  second->Release();
}

TEST(EmulatedDeviceTree, ReadersWithTheSameSerialGetDistinctNodes) {
  auto system = MakeSystem(Readers({ReaderOf(1), ReaderOf(1, Attachment::kTwoSlots)}));
  ASSERT_TRUE(system);
  const ReaderNodes first = system->tree().Reader(0);
  const ReaderNodes second = system->tree().Reader(1);
  EXPECT_EQ(first.usbInstanceId, u"USB\\VID_E61D&PID_4806\\QUINTRELMP000000001");
  EXPECT_FALSE(SameInstanceId(first.usbInstanceId, second.usbInstanceId));
  for (const auto& path : second.diskPaths)
    EXPECT_FALSE(SameInstanceId(first.diskPaths.front(), path));
  EXPECT_EQ(first.diskPaths.front(),
            u"\\\\?\\usbstor#disk&ven_quintrel&prod_sd_card_reader&rev_0100#quintrelmp000000001&0#"
            u"{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
}

// What a device-change listener saw of the tree when it was called.
struct SeenChange {
  DeviceChange change;
  uint32_t usbDevices;
  bool readerNodeAnswers;
};

class ReaderLeavesAndReturns : public testing::Test {
 protected:
  void SetUp() override {
    EmulatorSetup setup = Readers({ReaderOf(1, Attachment::kComposite)}, 1);
    system_ = MakeSystem(setup);
    ASSERT_TRUE(system_);
    usbInstanceId_ = system_->tree().Reader(0).usbInstanceId;
    system_->tree().SetDeviceChangeListener([this](const DeviceChangeEvent& event) {
      EXPECT_EQ(event.readerIndex, 0u);
      EXPECT_EQ(event.usbInstanceId, usbInstanceId_);
      EmulatedDeviceTree& tree = system_->tree();
      seen_.push_back({event.change, CountPresentInterfaces(tree, InterfaceClass::kUsbDevice),
                       tree.FirstChild(usbInstanceId_).has_value()});
    });
  }

  std::unique_ptr<EmulatedSystem> system_;
  std::u16string usbInstanceId_;
  std::vector<SeenChange> seen_;
};

TEST_F(ReaderLeavesAndReturns, AfterItsControllerRestarts) {
  DeviceList list;
  ASSERT_TRUE(EnumerateDevices(system_->ports(), list));
  ASSERT_EQ(ResetController(system_->ports().channel, list.records[0]), 1);

  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].change, DeviceChange::kRemoved);
  EXPECT_EQ(seen_[0].usbDevices, 1u);  // the keyboard alone
  EXPECT_FALSE(seen_[0].readerNodeAnswers);
  EXPECT_EQ(seen_[1].change, DeviceChange::kArrived);
  EXPECT_EQ(seen_[1].usbDevices, 2u);
  EXPECT_TRUE(seen_[1].readerNodeAnswers);

  DeviceList again;
  ASSERT_TRUE(EnumerateDevices(system_->ports(), again));
  EXPECT_EQ(DeviceTextView(again.records[0].diskPath), DeviceTextView(list.records[0].diskPath));
}

TEST_F(ReaderLeavesAndReturns, WhileItHasNoPower) {
  system_->reader(0).CutPower();
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].change, DeviceChange::kRemoved);
  EXPECT_FALSE(system_->tree().ReaderPresent(0));
  DeviceList list;
  EXPECT_FALSE(EnumerateDevices(system_->ports(), list));

  system_->reader(0).Replug();
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].change, DeviceChange::kArrived);
  EXPECT_TRUE(EnumerateDevices(system_->ports(), list));
}

}  // namespace
}  // namespace kq::test
