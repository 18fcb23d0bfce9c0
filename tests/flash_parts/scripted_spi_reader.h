#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ports/clock.h"
#include "ports/named_mutex.h"
#include "ports/scsi_transport.h"

namespace kq::testing {

// A command mutex that can be refused, as one held elsewhere for too long would be.
class FakeCommandMutex : public NamedMutex {
 public:
  bool Wait(uint32_t timeoutMs) override;
  void Release() override;

  bool refuse = false;
  bool held = false;
  int waits = 0;
  int releases = 0;
  uint32_t lastTimeoutMs = 0;
};

class StillClock : public Clock {
 public:
  void SleepMs(uint32_t) override {}
  double NowMs() const override { return 0; }
};

// One SPI-in transaction as it reached the reader.
struct SpiInCommand {
  uint8_t spiOpcode;         // byte 8 of the command block
  uint8_t commandByteCount;  // byte 1
  uint32_t statedLength;     // bytes 4-5
  uint32_t transferLength;   // bytes of the data phase
  bool mutexHeld;
};

// A reader whose flash answers SPI-in transactions from a script kept per SPI opcode: each
// transaction with that opcode takes the next entry, an empty entry (or an exhausted script)
// makes the controller refuse the command with CHECK CONDITION. Other commands are refused too.
class ScriptedSpiReader : public ScsiTransport {
 public:
  using Reply = std::optional<std::vector<uint8_t>>;

  explicit ScriptedSpiReader(const FakeCommandMutex& mutex) : mutex_(mutex) {}
  OpenedDisk Open(std::u16string_view diskPath) override;
  // The SCSI status the controller answers with.
  uint8_t Execute(const ScsiCommand& command);

  std::map<uint8_t, std::deque<Reply>> replies;
  std::vector<SpiInCommand> sent;
  int refusedOther = 0;

 private:
  const FakeCommandMutex& mutex_;
};

}  // namespace kq::testing
