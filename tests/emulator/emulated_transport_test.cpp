#include "emulator/emulated_transport.h"

#include <gtest/gtest.h>

#include <thread>

#include "emulator/reader_factory.h"
#include "emulator_test_support.h"

namespace kq::test {
namespace {

const std::u16string kPathA = u"\\\\?\\usbstor#disk&ven_quintrel&prod_reader#0001#{53f56307}";
const std::u16string kPathB = u"\\\\?\\usbstor#disk&ven_quintrel&prod_reader#0002#{53f56307}";

// A command as the tool sends it: its block, its data phase, the command set's 5 s.
struct Command {
  Command(Bytes block, DataDirection direction, uint8_t* buffer, uint32_t length)
      : cdb(std::move(block)) {
    command.cdb = cdb;
    command.direction = direction;
    command.data = std::span(buffer, buffer == nullptr ? 0 : length);
    command.timeoutSeconds = 5;
  }
  Bytes cdb;
  ScsiCommand command;
};

class EmulatedTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    transport_.AddReader(kPathA, MakeReaderWithoutStorage(clock_, 3));
    transport_.AddReader(kPathB, MakeSectorReader(clock_));
  }
  ScsiOutcome Identify(ScsiDevice& device, Bytes& reply) {
    return device.Execute(Command(IdentifyCdb(), DataDirection::kIn, reply.data(), 20).command);
  }
  std::unique_ptr<ScsiDevice> Open(const std::u16string& path) {
    return transport_.Open(path).device;
  }

  VirtualClock clock_;
  EmulatedTransport transport_{clock_};
};

TEST_F(EmulatedTransportTest, OpensRegisteredReadersWithPowerOnly) {
  EXPECT_EQ(transport_.Open(u"\\\\?\\usbstor#disk#nothing").failure.failure, ScsiFailure::kGone);
  EXPECT_EQ(Open(u""), nullptr);
  EXPECT_NE(Open(u"\\\\?\\USBSTOR#DISK&VEN_QUINTREL&PROD_READER#0001#{53F56307}"), nullptr);
  transport_.Reader(0).CutPower();
  EXPECT_EQ(Open(kPathA), nullptr);
  transport_.Reader(0).Replug();
  EXPECT_NE(Open(kPathA), nullptr);
}

TEST_F(EmulatedTransportTest, CarriesTheCommandToTheReaderAndGivesItsStatus) {
  auto device = Open(kPathB);
  ASSERT_NE(device, nullptr);
  Bytes reply(20, 0);
  const ScsiOutcome identified = Identify(*device, reply);
  EXPECT_TRUE(identified.answered());
  EXPECT_EQ(identified.scsiStatus, 0);
  EXPECT_EQ(reply[11], 2);

  Bytes sector(512, 0x33);
  const ScsiOutcome written = device->Execute(
      Command(SectorCdb(0xE6, 1, 1), DataDirection::kOut, sector.data(), 512).command);
  EXPECT_EQ(written.scsiStatus, 0);
  EXPECT_EQ(transport_.Reader(1).Sectors()->Contents()[512], 0x33);

  const ScsiOutcome refused = device->Execute(
      Command(SectorCdb(0xE6, 1, 2), DataDirection::kOut, sector.data(), 512).command);
  EXPECT_TRUE(refused.answered()) << "the reader answers, the command fails";
  EXPECT_EQ(refused.scsiStatus, 2);

  const auto entries = transport_.Trace().Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].reader, 1);
  EXPECT_EQ(entries[1].direction, DataDirection::kOut);
  EXPECT_EQ(entries[2].status, 2);
}

TEST_F(EmulatedTransportTest, CommandsThePlatformWouldRefuseNeverReachTheReader) {
  auto device = Open(kPathA);
  Bytes reply(20);
  Command noData(IdentifyCdb(), DataDirection::kIn, nullptr, 0);
  Command cdbTooLong(Bytes(17, 0xD0), DataDirection::kIn, reply.data(), 20);
  Command noBlock({}, DataDirection::kIn, reply.data(), 20);
  // What the tool must never send: a time-out other than the command set's.
  Command otherTimeout(IdentifyCdb(), DataDirection::kIn, reply.data(), 20);
  otherTimeout.command.timeoutSeconds = 60;
  for (Command* command : {&noData, &cdbTooLong, &noBlock, &otherTimeout}) {
    EXPECT_EQ(device->Execute(command->command).failure, ScsiFailure::kRefused);
  }
  EXPECT_EQ(transport_.Trace().Size(), 0u);
}

TEST_F(EmulatedTransportTest, TheControllerRefusesASingleByteRead) {
  auto device = Open(kPathB);
  Bytes data(2);
  const ScsiOutcome outcome = device->Execute(
      Command(Bytes{0xE5, 0, 0, 0, 0, 0, 0, 0, 0}, DataDirection::kIn, data.data(), 1).command);
  EXPECT_TRUE(outcome.answered());
  EXPECT_EQ(outcome.scsiStatus, kScsiStatusCheckCondition);
}

TEST_F(EmulatedTransportTest, AHandleDiesWithTheDeviceItWasOpenedFor) {
  auto device = Open(kPathA);
  const ScsiOutcome restarted =
      device->Execute(Command(RestartCdb(), DataDirection::kNone, nullptr, 0).command);
  EXPECT_EQ(restarted.scsiStatus, 0);
  Bytes reply(20);
  EXPECT_EQ(Identify(*device, reply).failure, ScsiFailure::kGone);
  auto reopened = Open(kPathA);
  EXPECT_TRUE(Identify(*reopened, reply).answered());
}

TEST_F(EmulatedTransportTest, ASilentReaderFailsTheCallAfterTheTimeOut) {
  auto device = Open(kPathA);
  transport_.Reader(0).StopAnswering();
  Bytes reply(20, 0);
  const double before = clock_.NowMs();
  EXPECT_EQ(Identify(*device, reply).failure, ScsiFailure::kTimeout);
  EXPECT_GE(clock_.NowMs() - before, 5000.0);
}

// Two threads send at once: every command is traced once, in the order the readers took them.
TEST_F(EmulatedTransportTest, ConcurrentSendersAreSerialisedInArrivalOrder) {
  constexpr int kCommandsPerThread = 300;
  auto send = [this](const std::u16string& path) {
    for (int i = 0; i < kCommandsPerThread; ++i) {
      auto device = Open(path);
      Bytes reply(20);
      const ScsiOutcome outcome = Identify(*device, reply);
      ASSERT_TRUE(outcome.answered());
      ASSERT_EQ(outcome.scsiStatus, 0);
    }
  };
  std::thread first(send, kPathA);
  std::thread second(send, kPathB);
  first.join();
  second.join();
  const auto entries = transport_.Trace().Entries();
  ASSERT_EQ(entries.size(), 2u * kCommandsPerThread);
  for (std::size_t i = 1; i < entries.size(); ++i) {
    EXPECT_GT(entries[i].timeMs, entries[i - 1].timeMs) << i;
  }
  EXPECT_EQ(transport_.Reader(0).CommandsReceived(), uint64_t{kCommandsPerThread});
}

}  // namespace
}  // namespace kq::test
