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
  ScsiOutcome Execute(const ScsiCommand& command) override {
    return transport_.Execute(command, path_);
  }

 private:
  FakeScsiTransport& transport_;
  std::u16string path_;
};

// What a real reader relies on in every command, whatever it is.
void CheckCommonFields(const ScsiCommand& command) {
  EXPECT_EQ(command.timeoutSeconds, 5u);
  EXPECT_GE(command.cdb.size(), 1u);
  EXPECT_LE(command.cdb.size(), 16u);
  EXPECT_EQ(command.direction == DataDirection::kNone, command.data.empty());
}

void CheckSpiBlock(const SentCommand& command) {
  if (command.opcode() != kOpSpiCommandOut && command.opcode() != kOpSpiCommandIn)
    return;
  EXPECT_EQ(command.cdb.size(), 16u);
  EXPECT_EQ(command.spiDataLength(), command.transferLength);
  EXPECT_EQ(command.dataIn, command.opcode() == kOpSpiCommandIn ? 1 : 0);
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

OpenedDisk FakeScsiTransport::Open(std::u16string_view diskPath) {
  ++opens;
  if (openFails)
    return {nullptr, ScsiOutcome::Failed(ScsiFailure::kNoAccess, 13)};
  return {std::make_unique<FakeScsiDevice>(*this, std::u16string(diskPath)), {}};
}

ScsiOutcome FakeScsiTransport::Execute(const ScsiCommand& command, std::u16string path) {
  SentCommand sentCommand;
  sentCommand.path = std::move(path);
  sentCommand.cdb.assign(command.cdb.begin(), command.cdb.end());
  sentCommand.direction = command.direction;
  sentCommand.dataIn = command.direction == DataDirection::kIn ? 1 : 0;
  sentCommand.transferLength = static_cast<uint32_t>(command.data.size());
  sentCommand.dataBuffer = command.data.empty() ? nullptr : command.data.data();
  sentCommand.timeoutSeconds = command.timeoutSeconds;
  if (command.direction == DataDirection::kOut)
    sentCommand.dataOut.assign(command.data.begin(), command.data.end());
  sentCommand.mutexHeld = watchedMutex != nullptr && watchedMutex->depth > 0;
  CheckCommonFields(command);
  CheckSpiBlock(sentCommand);

  Answer reply;
  if (nextScripted < script.size()) {
    reply = script[nextScripted++];
  } else if (answer) {
    reply = answer(sentCommand);
  }
  sent.push_back(std::move(sentCommand));

  if (command.direction == DataDirection::kIn) {
    const std::size_t n = std::min(reply.data.size(), command.data.size());
    if (n > 0)
      std::memcpy(command.data.data(), reply.data.data(), n);
  }
  if (!reply.callSucceeds)
    return ScsiOutcome::Failed(ScsiFailure::kIoError, 5);
  return ScsiOutcome::Answered(reply.scsiStatus);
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
