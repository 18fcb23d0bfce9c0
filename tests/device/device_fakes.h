#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/command_channel.h"
#include "device/device_record.h"
#include "ports/clock.h"
#include "ports/named_mutex.h"
#include "ports/scsi_transport.h"

namespace kq::test {

// Counts waits and releases; can refuse the wait as a mutex held elsewhere would.
class FakeNamedMutex : public NamedMutex {
 public:
  bool Wait(uint32_t timeoutMs) override;
  void Release() override;

  bool refuse = false;
  int waits = 0;
  int releases = 0;
  int depth = 0;     // current holds
  int maxDepth = 0;  // a path that takes the mutex twice shows 2 here
  uint32_t lastTimeoutMs = 0;
};

// Virtual time that moves only when someone sleeps.
class FakeClock : public Clock {
 public:
  void SleepMs(uint32_t milliseconds) override;
  void SleepUs(uint32_t microseconds) override;
  double NowMs() const override { return nowMs; }

  double nowMs = 1000;
  std::vector<uint32_t> sleepsUs;  // every sleep, in microseconds
};

// One command as it reached the device.
struct SentCommand {
  std::u16string path;
  std::vector<uint8_t> cdb;  // exactly the command's bytes
  DataDirection direction = DataDirection::kNone;
  uint8_t dataIn = 0;                   // 1 for data coming from the device
  uint32_t transferLength = 0;          // bytes of the data phase
  const uint8_t* dataBuffer = nullptr;  // where the data phase lies
  uint32_t timeoutSeconds = 0;
  std::vector<uint8_t> dataOut;  // the outgoing data bytes
  bool mutexHeld = false;

  uint8_t opcode() const { return cdb.empty() ? 0 : cdb[0]; }
  // The SPI opcode of an SPI command block (byte 8), 0 for other commands.
  uint8_t spiOpcode() const;
  // Data length stated in bytes 4-5 of an SPI command block.
  uint32_t spiDataLength() const;
};

// What the device answers to one command.
struct Answer {
  bool callSucceeds = true;
  uint8_t scsiStatus = 0;
  std::vector<uint8_t> data;  // data-in bytes, written even when the command fails
};

// Records every command and answers from a script, then from `answer`, then with success.
class FakeScsiTransport : public ScsiTransport {
 public:
  OpenedDisk Open(std::u16string_view diskPath) override;
  ScsiOutcome Execute(const ScsiCommand& command, std::u16string path);

  std::vector<Answer> script;
  std::size_t nextScripted = 0;
  std::function<Answer(const SentCommand&)> answer;
  bool openFails = false;
  int opens = 0;
  int closes = 0;
  const FakeNamedMutex* watchedMutex = nullptr;
  std::vector<SentCommand> sent;
};

// A transport, a mutex, a clock and a record that points at both.
struct DeviceBench {
  DeviceBench();

  FakeScsiTransport transport;
  FakeNamedMutex mutex;
  FakeClock clock;
  CommandChannel channel{transport, clock};
  DeviceRecord record{};
};

std::string Hex(const std::vector<uint8_t>& bytes);

}  // namespace kq::test
