#include "device_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device/vendor_commands.h"

namespace kq::test {
namespace {

class FakeScsiDevice : public ScsiDevice {
 public:
  FakeScsiDevice(FakeScsiTransport& transport, std::u16string path)
      : transport_(transport), path_(std::move(path)) {}
  ~FakeScsiDevice() override { ++transport_.closes; }
  bool Execute(PassThroughRequest& request) override {
    return transport_.Execute(request, path_).callSucceeds;
  }

 private:
  FakeScsiTransport& transport_;
  std::u16string path_;
};

// What a real reader relies on in every request, whatever the command.
void CheckCommonFields(const PassThroughRequest& request) {
  EXPECT_EQ(request.Length, kScsiPassThroughDirectSize);
  EXPECT_EQ(request.ScsiStatus, 0);
  EXPECT_EQ(request.TargetId, 1);
  EXPECT_EQ(request.SenseInfoLength, 32);
  EXPECT_EQ(request.SenseInfoOffset, offsetof(PassThroughRequest, SenseInfo));
  EXPECT_EQ(request.TimeOutValue, 5u);
  EXPECT_EQ(request.DataBuffer == nullptr, request.DataTransferLength == 0);
  for (std::size_t i = request.CdbLength; i < sizeof request.Cdb; ++i) {
    EXPECT_EQ(request.Cdb[i], 0) << "command block byte " << i;
  }
}

void CheckSpiBlock(const SentCommand& command) {
  if (command.opcode() != kOpSpiCommandOut && command.opcode() != kOpSpiCommandIn)
    return;
  EXPECT_EQ(command.request.CdbLength, 16);
  EXPECT_EQ(command.spiDataLength(), command.request.DataTransferLength);
  EXPECT_EQ(command.request.DataIn, command.opcode() == kOpSpiCommandIn ? 1 : 0);
  EXPECT_EQ(command.cdb[6], 0xE6);
  EXPECT_EQ(command.cdb[7], 0x1D);
}

}  // namespace

bool FakeNamedMutex::Wait(uint32_t timeoutMs) {
  ++waits;
  lastTimeoutMs = timeoutMs;
  if (refuse)
    return false;
  maxDepth = std::max(maxDepth, ++depth);
  return true;
}

void FakeNamedMutex::Release() {
  ++releases;
  --depth;
}

void FakeClock::SleepMs(uint32_t milliseconds) {
  SleepUs(milliseconds * 1000);
}

void FakeClock::SleepUs(uint32_t microseconds) {
  sleepsUs.push_back(microseconds);
  nowMs += microseconds / 1000.0;
}

uint8_t SentCommand::spiOpcode() const {
  const bool spi = opcode() == kOpSpiCommandOut || opcode() == kOpSpiCommandIn;
  return spi && cdb.size() > 8 ? cdb[8] : 0;
}

uint32_t SentCommand::spiDataLength() const {
  return (uint32_t{cdb[4]} << 8) | cdb[5];
}

std::unique_ptr<ScsiDevice> FakeScsiTransport::Open(std::u16string_view diskPath) {
  ++opens;
  if (openFails)
    return nullptr;
  return std::make_unique<FakeScsiDevice>(*this, std::u16string(diskPath));
}

Answer FakeScsiTransport::Execute(PassThroughRequest& request, std::u16string path) {
  SentCommand command;
  command.path = std::move(path);
  command.request = request;
  command.cdb.assign(request.Cdb, request.Cdb + std::min<std::size_t>(request.CdbLength, 16));
  const auto* data = static_cast<const uint8_t*>(request.DataBuffer);
  if (request.DataIn == kScsiIoctlDataOut && data != nullptr) {
    command.dataOut.assign(data, data + request.DataTransferLength);
  }
  command.mutexHeld = watchedMutex != nullptr && watchedMutex->depth > 0;
  CheckCommonFields(request);
  CheckSpiBlock(command);

  Answer reply;
  if (nextScripted < script.size()) {
    reply = script[nextScripted++];
  } else if (answer) {
    reply = answer(command);
  }
  sent.push_back(std::move(command));

  if (request.DataIn == kScsiIoctlDataIn && request.DataBuffer != nullptr) {
    const std::size_t n = std::min<std::size_t>(reply.data.size(), request.DataTransferLength);
    if (n > 0)
      std::memcpy(request.DataBuffer, reply.data.data(), n);
  }
  request.ScsiStatus = reply.scsiStatus;
  return reply;
}

DeviceBench::DeviceBench() {
  transport.watchedMutex = &mutex;
  record.commandMutex = &mutex;
  SetDeviceText(record.diskPath, u"\\\\?\\usbstor#disk&ven_test#0001#{53f56307}");
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    char part[4];
    std::snprintf(part, sizeof part, "%02X ", byte);
    text += part;
  }
  if (!text.empty())
    text.pop_back();
  return text;
}

}  // namespace kq::test
