#include "emulator/emulated_transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "emulator/reader_factory.h"
#include "emulator_test_support.h"

namespace kq::test {
namespace {

const std::u16string kPathA = u"\\\\?\\usbstor#disk&ven_quintrel&prod_reader#0001#{53f56307}";
const std::u16string kPathB = u"\\\\?\\usbstor#disk&ven_quintrel&prod_reader#0002#{53f56307}";

PassThroughRequest Request(const Bytes& cdb, uint8_t dataIn, void* buffer, uint32_t length) {
  PassThroughRequest request{};
  request.Length = kScsiPassThroughDirectSize;
  request.TargetId = 1;
  request.CdbLength = static_cast<uint8_t>(cdb.size());
  request.SenseInfoLength = 32;
  request.DataIn = dataIn;
  request.DataTransferLength = length;
  request.TimeOutValue = 5;
  request.DataBuffer = buffer;
  request.SenseInfoOffset = offsetof(PassThroughRequest, SenseInfo);
  std::memcpy(request.Cdb, cdb.data(), cdb.size());
  return request;
}

class EmulatedTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    transport_.AddReader(kPathA, MakeReaderWithoutStorage(clock_, 3));
    transport_.AddReader(kPathB, MakeSectorReader(clock_));
  }
  bool Identify(ScsiDevice& device, Bytes& reply, uint8_t& status) {
    auto request = Request(IdentifyCdb(), kScsiIoctlDataIn, reply.data(), 20);
    request.ScsiStatus = 0xEE;
    const bool ok = device.Execute(request);
    status = request.ScsiStatus;
    return ok;
  }

  VirtualClock clock_;
  EmulatedTransport transport_{clock_};
};

TEST_F(EmulatedTransportTest, OpensRegisteredReadersWithPowerOnly) {
  EXPECT_EQ(transport_.Open(u"\\\\?\\usbstor#disk#nothing"), nullptr);
  EXPECT_EQ(transport_.Open(u""), nullptr);
  EXPECT_NE(transport_.Open(u"\\\\?\\USBSTOR#DISK&VEN_QUINTREL&PROD_READER#0001#{53F56307}"),
            nullptr);
  transport_.Reader(0).CutPower();
  EXPECT_EQ(transport_.Open(kPathA), nullptr);
  transport_.Reader(0).Replug();
  EXPECT_NE(transport_.Open(kPathA), nullptr);
}

TEST_F(EmulatedTransportTest, CarriesTheRequestToTheReaderAndSetsTheStatus) {
  auto device = transport_.Open(kPathB);
  ASSERT_NE(device, nullptr);
  Bytes reply(20, 0);
  uint8_t status = 0xEE;
  EXPECT_TRUE(Identify(*device, reply, status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(reply[11], 2);

  Bytes sector(512, 0x33);
  auto write = Request(SectorCdb(0xE6, 1, 1), kScsiIoctlDataOut, sector.data(), 512);
  EXPECT_TRUE(device->Execute(write));
  EXPECT_EQ(write.ScsiStatus, 0);
  EXPECT_EQ(transport_.Reader(1).Sectors()->Contents()[512], 0x33);

  auto refused = Request(SectorCdb(0xE6, 1, 2), kScsiIoctlDataOut, sector.data(), 512);
  EXPECT_TRUE(device->Execute(refused)) << "the call succeeds, the command does not";
  EXPECT_EQ(refused.ScsiStatus, 2);

  const auto entries = transport_.Trace().Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].reader, 1);
  EXPECT_EQ(entries[1].direction, DataDirection::kOut);
  EXPECT_EQ(entries[2].status, 2);
}

TEST_F(EmulatedTransportTest, RequestsThePlatformWouldRefuseNeverReachTheReader) {
  auto device = transport_.Open(kPathA);
  Bytes reply(20);
  auto badLength = Request(IdentifyCdb(), kScsiIoctlDataIn, reply.data(), 20);
  badLength.Length = kScsiPassThroughDirectSize + 8;
  auto noBuffer = Request(IdentifyCdb(), kScsiIoctlDataIn, nullptr, 20);
  auto cdbTooLong = Request(IdentifyCdb(), kScsiIoctlDataIn, reply.data(), 20);
  cdbTooLong.CdbLength = 17;
  // What the tool must never send: a time-out other than the command set's, and bytes behind
  // the command block's length that are not zero.
  auto otherTimeout = Request(IdentifyCdb(), kScsiIoctlDataIn, reply.data(), 20);
  otherTimeout.TimeOutValue = 60;
  auto bytesBehindTheBlock = Request(IdentifyCdb(), kScsiIoctlDataIn, reply.data(), 20);
  bytesBehindTheBlock.CdbLength = 4;  // "MP" and the vendor ID lie behind
  for (PassThroughRequest* request :
       {&badLength, &noBuffer, &cdbTooLong, &otherTimeout, &bytesBehindTheBlock}) {
    EXPECT_FALSE(device->Execute(*request));
  }
  EXPECT_EQ(transport_.Trace().Size(), 0u);
}

TEST_F(EmulatedTransportTest, TheControllerRefusesASingleByteRead) {
  auto device = transport_.Open(kPathB);
  Bytes data(2);
  auto request = Request(Bytes{0xE5, 0, 0, 0, 0, 0, 0, 0, 0}, kScsiIoctlDataIn, data.data(), 1);
  ASSERT_TRUE(device->Execute(request));
  EXPECT_EQ(request.ScsiStatus, kScsiStatusCheckCondition);
}

TEST_F(EmulatedTransportTest, AHandleDiesWithTheDeviceItWasOpenedFor) {
  auto device = transport_.Open(kPathA);
  auto restart = Request(RestartCdb(), kScsiIoctlDataOut, nullptr, 0);
  ASSERT_TRUE(device->Execute(restart));
  EXPECT_EQ(restart.ScsiStatus, 0);
  Bytes reply(20);
  uint8_t status = 0;
  EXPECT_FALSE(Identify(*device, reply, status));
  auto reopened = transport_.Open(kPathA);
  EXPECT_TRUE(Identify(*reopened, reply, status));
}

TEST_F(EmulatedTransportTest, ASilentReaderFailsTheCallAfterTheTimeOut) {
  auto device = transport_.Open(kPathA);
  transport_.Reader(0).StopAnswering();
  Bytes reply(20, 0);
  uint8_t status = 0;
  const double before = clock_.NowMs();
  EXPECT_FALSE(Identify(*device, reply, status));
  EXPECT_EQ(status, 0xEE) << "no status without an answer";
  EXPECT_GE(clock_.NowMs() - before, 5000.0);
}

// Two threads send at once: every command is traced once, in the order the readers took them.
TEST_F(EmulatedTransportTest, ConcurrentSendersAreSerialisedInArrivalOrder) {
  constexpr int kCommandsPerThread = 300;
  auto send = [this](const std::u16string& path) {
    for (int i = 0; i < kCommandsPerThread; ++i) {
      auto device = transport_.Open(path);
      Bytes reply(20);
      uint8_t status = 0xEE;
      ASSERT_TRUE(Identify(*device, reply, status));
      ASSERT_EQ(status, 0);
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
