#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "device/flash_part.h"
#include "emulator/flash_timing.h"
#include "emulator/split_mix64.h"
#include "emulator/virtual_clock.h"

namespace kq {

// What the flash answers to one identification opcode: the bytes it shifts out after the
// command (0xFF beyond them), or no answer at all, which fails the whole transaction.
struct FlashIdAnswer {
  bool answers = true;
  std::vector<uint8_t> bytes;
};
using FlashIdAnswers = std::map<uint8_t, FlashIdAnswer>;

// What the flash did with the commands it received, so that tests can see refusals that a real
// part makes without telling anyone.
struct FlashCounters {
  uint32_t pagePrograms = 0;
  uint32_t chipErases = 0;
  uint32_t statusWrites = 0;
  uint32_t statusWritesWithoutWriteEnable = 0;
  uint32_t refusedWhileProtected = 0;  // program or erase ignored because of block protection
  uint32_t ignoredWhileBusy = 0;
  uint32_t ignoredCommands = 0;  // unknown opcodes, wrong lengths, program without write enable
};

// An SPI NOR flash that behaves like the part of one table row: its opcodes, page size and
// protection bits. The controller drives it one transaction at a time: select, shift out the
// command bytes and the data (or shift in the answer), deselect.
//
// Status register: bit 0 busy, bit 1 write-enable latch, bits 2-6 block protection, bit 7 status
// write lock. Program and erase are ignored while any block-protect bit of the row's protect value
// is set, as real parts do. A status write needs the write-enable latch and, on a part with an
// enable-write-status command, that command right before it (the model insists on both, so a
// tool that forgets either is caught). Commands that must end after their opcode (write enable,
// write disable, enable write status, chip erase) are ignored when more bytes follow. While busy
// the part ignores everything but status reads.
//
// An operation changes the memory (or the status register) at once, and the flash keeps what it
// changed for as long as it is busy: a power loss in that time leaves the operation half done
// (CutShortRunningOperation).
class SpiFlash {
 public:
  // sizeBytes is rounded up to whole pages. The part starts protected when startProtected is set:
  // the tool leaves it so after every update.
  SpiFlash(const FlashPartEntry& part, uint32_t sizeBytes, FlashIdAnswers ids,
           const VirtualClock& clock, FlashTiming timing, bool startProtected = true);

  // One transaction with data going to the flash. False when the flash gives no answer (an
  // identification opcode overridden as silent); otherwise true, whether or not the part acted.
  // An empty transaction (select, deselect) does nothing.
  bool TransactOut(std::span<const uint8_t> command, std::span<const uint8_t> data);
  // One transaction with data coming from the flash; positions where the flash does not drive
  // the line read 0xFF. False as above.
  bool TransactIn(std::span<const uint8_t> command, std::span<uint8_t> data);

  // What a restart of the controller or a power cycle clears: the write-enable and
  // enable-write-status latches. PowerCycle also ends a running operation, as finished.
  void ResetLatches();
  void PowerCycle();

  // Whether a page program, chip erase or status write is still running (the part is busy).
  bool OperationRunning() const;
  // The power goes now, in the middle of the running operation, which is left half done as the
  // seed decides (the same seed and operation give the same bits):
  // - a page program: some of the bits it cleared are still 1;
  // - a chip erase: each 4 KiB sector erased, untouched, or with some of its 0 bits raised to 1;
  // - a status write: the old or the new non-volatile bits.
  // Every byte it changes goes to the change listener, a status it changes to the status
  // listener. The operation ends. False, and nothing changes, when no operation runs.
  bool CutShortRunningOperation(uint64_t seed);

  uint8_t StatusRegister() const;
  // Sets the non-volatile bits 2-7 (block protection) as if written; busy and latch untouched.
  void SetProtectionBits(uint8_t status);
  uint8_t SecondStatusRegister() const { return status2_; }
  bool Busy() const;
  bool WriteEnabled() const { return writeEnabled_; }
  bool Protected() const { return (status1_ & protectMask_) != 0; }

  std::span<const uint8_t> Contents() const { return memory_; }
  std::span<uint8_t> MutableContents() { return memory_; }
  uint32_t SizeBytes() const { return static_cast<uint32_t>(memory_.size()); }
  const FlashPartEntry& Part() const { return part_; }
  const FlashTiming& Timing() const { return timing_; }
  const FlashIdAnswers& IdAnswers() const { return ids_; }
  const FlashCounters& Counters() const { return counters_; }

  // Called after every change of the memory with the range that changed, on the thread of the
  // command that changed it (a page program, a chip erase, one of them cut short).
  using ChangeListener = std::function<void(uint32_t offset, std::span<const uint8_t> bytes)>;
  void SetChangeListener(ChangeListener listener) { changed_ = std::move(listener); }
  // Called with the non-volatile status bits (2-7) whenever a status write, or one cut short,
  // changes them; not for SetProtectionBits.
  using StatusListener = std::function<void(uint8_t nonVolatileBits)>;
  void SetStatusListener(StatusListener listener) { statusChanged_ = std::move(listener); }

  // Faults: a part that never finishes its operation; bits that stay 1 when programmed.
  void SetStuckBusy(bool stuck) { stuckBusy_ = stuck; }
  void AddStuckBits(uint32_t address, uint8_t mask);

 private:
  bool IsOpcode(uint8_t opcode, FlashSlot slot) const;
  bool HasEnableWriteStatus() const;
  void HandleOut(std::span<const uint8_t> stream, bool enableWriteStatusJustSent);
  void WriteStatus(std::span<const uint8_t> stream, bool enableWriteStatusJustSent);
  void PageProgram(std::span<const uint8_t> stream);
  void ChipErase();
  bool RefusedByProtection();
  void StartBusy(double milliseconds);
  void ForgetFinishedOperation();
  void CutShortPageProgram(SplitMix64& random);
  void CutShortChipErase(SplitMix64& random);
  void CutShortStatusWrite(SplitMix64& random);
  void ReportStatus(uint8_t nonVolatileBefore);
  // The byte the flash drives at position k after the command header of an input opcode.
  uint8_t AnswerByte(uint8_t opcode, std::span<const uint8_t> header, uint32_t k) const;
  uint32_t HeaderLength(uint8_t opcode) const;

  const FlashPartEntry& part_;
  const VirtualClock& clock_;
  FlashTiming timing_;
  FlashIdAnswers ids_;
  std::vector<uint8_t> memory_;
  std::map<uint32_t, uint8_t> stuckBits_;
  uint8_t protectMask_;
  uint8_t status1_ = 0;
  uint8_t status2_ = 0;
  bool writeEnabled_ = false;
  bool enableWriteStatusLatch_ = false;
  bool stuckBusy_ = false;
  int64_t busyUntilNs_ = 0;
  FlashCounters counters_;
  ChangeListener changed_;
  StatusListener statusChanged_;

  // What the operation in progress changed, kept while it runs.
  struct RunningOperation {
    enum class Kind : uint8_t { kPageProgram, kChipErase, kStatusWrite };
    Kind kind = Kind::kPageProgram;
    uint32_t offset = 0;
    std::vector<uint8_t> memoryBefore{};  // from offset on: the page, or the whole memory
    uint8_t statusBefore = 0;
    uint8_t status2Before = 0;
  };
  std::optional<RunningOperation> running_;
};

}  // namespace kq
