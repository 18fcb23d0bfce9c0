#include "emulator/spi_flash.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "emulator/interrupted_operation.h"

namespace kq {

namespace {

constexpr uint8_t kBusyBit = 0x01;
constexpr uint8_t kWriteEnableBit = 0x02;
constexpr uint8_t kNonVolatileBits = 0xFC;
constexpr uint8_t kBlockProtectBits = 0x7C;  // bit 7 locks the status register, it protects no data
constexpr uint32_t kAddressedHeaderLength = 4;  // opcode and three address or dummy bytes

uint32_t RoundUpToPages(uint32_t sizeBytes, uint32_t pageSize) {
  const uint32_t pages = std::max<uint32_t>(1, (sizeBytes + pageSize - 1) / pageSize);
  return pages * pageSize;
}

}  // namespace

SpiFlash::SpiFlash(const FlashPartEntry& part, uint32_t sizeBytes, FlashIdAnswers ids,
                   const VirtualClock& clock, FlashTiming timing, bool startProtected)
    : part_(part),
      clock_(clock),
      timing_(timing),
      ids_(std::move(ids)),
      memory_(RoundUpToPages(sizeBytes, std::max<uint32_t>(1, part.pageSize)), 0xFF),
      protectMask_(static_cast<uint8_t>(part.protectValue() & kBlockProtectBits)) {
  if (startProtected)
    status1_ = static_cast<uint8_t>(part.protectValue() & kNonVolatileBits);
}

bool SpiFlash::IsOpcode(uint8_t opcode, FlashSlot slot) const {
  const uint32_t own = part_[slot].opcode;
  return own != 0 && (own & 0xFF) == opcode;
}

// A row that lists the command with no bytes to send has none in practice.
bool SpiFlash::HasEnableWriteStatus() const {
  return part_[kSlotEnableWriteStatus].opcode != 0 &&
         part_[kSlotEnableWriteStatus].commandLength != 0;
}

bool SpiFlash::Busy() const {
  return stuckBusy_ || clock_.NowNs() < busyUntilNs_;
}

uint8_t SpiFlash::StatusRegister() const {
  return static_cast<uint8_t>((status1_ & kNonVolatileBits) |
                              (writeEnabled_ ? kWriteEnableBit : 0) | (Busy() ? kBusyBit : 0));
}

void SpiFlash::SetProtectionBits(uint8_t status) {
  status1_ = static_cast<uint8_t>(status & kNonVolatileBits);
}

void SpiFlash::ResetLatches() {
  writeEnabled_ = false;
  enableWriteStatusLatch_ = false;
}

void SpiFlash::PowerCycle() {
  ResetLatches();
  busyUntilNs_ = 0;
  running_.reset();
}

bool SpiFlash::OperationRunning() const {
  return running_.has_value() && Busy();
}

// Once the part is no longer busy its operation is complete, and what it changed need not be
// kept (a chip erase keeps the whole memory).
void SpiFlash::ForgetFinishedOperation() {
  if (running_ && !Busy())
    running_.reset();
}

bool SpiFlash::CutShortRunningOperation(uint64_t seed) {
  if (!OperationRunning())
    return false;
  SplitMix64 random(seed);
  switch (running_->kind) {
    case RunningOperation::Kind::kPageProgram:
      CutShortPageProgram(random);
      break;
    case RunningOperation::Kind::kChipErase:
      CutShortChipErase(random);
      break;
    case RunningOperation::Kind::kStatusWrite:
      CutShortStatusWrite(random);
      break;
  }
  running_.reset();
  busyUntilNs_ = 0;
  return true;
}

void SpiFlash::CutShortPageProgram(SplitMix64& random) {
  const std::span page =
      std::span(memory_).subspan(running_->offset, running_->memoryBefore.size());
  LeaveProgramHalfDone(running_->memoryBefore, page, random);
  if (changed_)
    changed_(running_->offset, page);
}

void SpiFlash::CutShortChipErase(SplitMix64& random) {
  const std::span<const uint8_t> before = running_->memoryBefore;
  for (uint32_t start = 0; start < SizeBytes(); start += kFlashSectorBytes) {
    const uint32_t length = std::min(kFlashSectorBytes, SizeBytes() - start);
    const std::span sector = std::span(memory_).subspan(start, length);
    if (LeaveSectorHalfErased(before.subspan(start, length), sector, random) && changed_)
      changed_(start, sector);
  }
}

void SpiFlash::CutShortStatusWrite(SplitMix64& random) {
  const bool keepsTheOldBits = random.Below(2) == 0;
  if (!keepsTheOldBits)
    return;
  const uint8_t written = status1_;
  status1_ = running_->statusBefore;
  status2_ = running_->status2Before;
  ReportStatus(written);
}

void SpiFlash::ReportStatus(uint8_t nonVolatileBefore) {
  const auto now = static_cast<uint8_t>(status1_ & kNonVolatileBits);
  if (statusChanged_ && now != (nonVolatileBefore & kNonVolatileBits))
    statusChanged_(now);
}

void SpiFlash::AddStuckBits(uint32_t address, uint8_t mask) {
  stuckBits_[address % SizeBytes()] |= mask;
}

void SpiFlash::StartBusy(double milliseconds) {
  busyUntilNs_ = clock_.NowNs() + std::llround(milliseconds * 1e6);
}

bool SpiFlash::TransactOut(std::span<const uint8_t> command, std::span<const uint8_t> data) {
  ForgetFinishedOperation();
  const bool enableWriteStatusJustSent = std::exchange(enableWriteStatusLatch_, false);
  if (command.empty() && data.empty())
    return true;  // selected and deselected, nothing more
  if (command.empty()) {
    ++counters_.ignoredCommands;
    return true;
  }
  const auto id = ids_.find(command[0]);
  if (id != ids_.end() && !id->second.answers)
    return false;
  if (Busy()) {
    ++counters_.ignoredWhileBusy;
    return true;
  }
  std::vector<uint8_t> stream(command.begin(), command.end());
  stream.insert(stream.end(), data.begin(), data.end());
  HandleOut(stream, enableWriteStatusJustSent);
  return true;
}

void SpiFlash::HandleOut(std::span<const uint8_t> stream, bool enableWriteStatusJustSent) {
  const uint8_t opcode = stream[0];
  const bool opcodeOnly = stream.size() == 1;
  if (IsOpcode(opcode, kSlotWriteEnable) && opcodeOnly) {
    writeEnabled_ = true;
  } else if (IsOpcode(opcode, kSlotWriteDisable) && opcodeOnly) {
    writeEnabled_ = false;
  } else if (HasEnableWriteStatus() && IsOpcode(opcode, kSlotEnableWriteStatus) && opcodeOnly) {
    enableWriteStatusLatch_ = true;
  } else if (IsOpcode(opcode, kSlotWriteStatus) && stream.size() >= 2) {
    WriteStatus(stream, enableWriteStatusJustSent);
  } else if (IsOpcode(opcode, kSlotPageProgram) && stream.size() >= kAddressedHeaderLength &&
             writeEnabled_) {
    PageProgram(stream);
  } else if (IsOpcode(opcode, kSlotChipErase) && opcodeOnly && writeEnabled_) {
    ChipErase();
  } else {
    ++counters_.ignoredCommands;
  }
}

void SpiFlash::WriteStatus(std::span<const uint8_t> stream, bool enableWriteStatusJustSent) {
  if (!writeEnabled_ || (HasEnableWriteStatus() && !enableWriteStatusJustSent)) {
    ++counters_.statusWritesWithoutWriteEnable;
    return;
  }
  running_ = RunningOperation{.kind = RunningOperation::Kind::kStatusWrite,
                              .statusBefore = status1_,
                              .status2Before = status2_};
  status1_ = static_cast<uint8_t>(stream[1] & kNonVolatileBits);
  if (stream.size() >= 3)
    status2_ = stream[2];
  ReportStatus(running_->statusBefore);
  writeEnabled_ = false;
  ++counters_.statusWrites;
  StartBusy(timing_.statusWriteMs);
}

bool SpiFlash::RefusedByProtection() {
  if (!Protected())
    return false;
  writeEnabled_ = false;
  ++counters_.refusedWhileProtected;
  return true;
}

// The part loads the data into its page buffer from the addressed byte on, wrapping at the end of
// the page (later bytes overwrite earlier ones), then can only clear bits.
void SpiFlash::PageProgram(std::span<const uint8_t> stream) {
  if (RefusedByProtection())
    return;
  const uint32_t pageSize = std::max<uint32_t>(1, part_.pageSize);
  const uint32_t address =
      ((uint32_t{stream[1]} << 16) | (uint32_t{stream[2]} << 8) | stream[3]) % SizeBytes();
  const uint32_t pageStart = address - address % pageSize;
  const auto pageBefore = std::span(memory_).subspan(pageStart, pageSize);
  running_ = RunningOperation{.kind = RunningOperation::Kind::kPageProgram,
                              .offset = pageStart,
                              .memoryBefore = {pageBefore.begin(), pageBefore.end()}};
  std::vector<uint8_t> pageBuffer(pageSize, 0xFF);
  const auto data = stream.subspan(kAddressedHeaderLength);
  for (std::size_t i = 0; i < data.size(); ++i) {
    pageBuffer[(address - pageStart + i) % pageSize] = data[i];
  }
  for (uint32_t i = 0; i < pageSize; ++i) {
    const uint32_t at = pageStart + i;
    const auto stuck = stuckBits_.find(at);
    const uint8_t keep = stuck == stuckBits_.end() ? 0 : stuck->second;
    memory_[at] &= static_cast<uint8_t>(pageBuffer[i] | keep);
  }
  if (changed_)
    changed_(pageStart, std::span(memory_).subspan(pageStart, pageSize));
  writeEnabled_ = false;
  ++counters_.pagePrograms;
  StartBusy(timing_.pageProgramMs);
}

void SpiFlash::ChipErase() {
  if (RefusedByProtection())
    return;
  running_ = RunningOperation{.kind = RunningOperation::Kind::kChipErase, .memoryBefore = memory_};
  std::fill(memory_.begin(), memory_.end(), 0xFF);
  if (changed_)
    changed_(0, memory_);
  writeEnabled_ = false;
  ++counters_.chipErases;
  StartBusy(timing_.chipEraseMs);
}

bool SpiFlash::TransactIn(std::span<const uint8_t> command, std::span<uint8_t> data) {
  ForgetFinishedOperation();
  enableWriteStatusLatch_ = false;
  const auto id = command.empty() ? ids_.end() : ids_.find(command[0]);
  if (id != ids_.end() && !id->second.answers)
    return false;
  std::fill(data.begin(), data.end(), 0xFF);
  if (command.empty()) {
    ++counters_.ignoredCommands;
    return true;
  }
  const uint8_t opcode = command[0];
  const bool statusRead = IsOpcode(opcode, kSlotReadStatus);
  if (Busy() && !statusRead) {
    ++counters_.ignoredWhileBusy;
    return true;
  }
  if (!statusRead && !IsOpcode(opcode, kSlotRead) && id == ids_.end()) {
    ++counters_.ignoredCommands;
    return true;
  }
  // Header bytes the command did not carry are the dummy zeros the controller shifts while it
  // reads; the answer starts after the whole header.
  const uint32_t headerLength = HeaderLength(opcode);
  std::vector<uint8_t> header(headerLength, 0);
  std::copy_n(command.begin(), std::min<std::size_t>(headerLength, command.size()), header.begin());
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::size_t position = command.size() + i;
    if (position >= headerLength) {
      data[i] = AnswerByte(opcode, header, static_cast<uint32_t>(position - headerLength));
    }
  }
  return true;
}

uint32_t SpiFlash::HeaderLength(uint8_t opcode) const {
  if (IsOpcode(opcode, kSlotReadStatus))
    return 1;
  if (IsOpcode(opcode, kSlotRead))
    return kAddressedHeaderLength;
  // Manufacturer/device and signature reads take three address or dummy bytes first.
  return opcode == 0x90 || opcode == 0xAB ? kAddressedHeaderLength : 1;
}

uint8_t SpiFlash::AnswerByte(uint8_t opcode, std::span<const uint8_t> header, uint32_t k) const {
  if (IsOpcode(opcode, kSlotReadStatus))
    return StatusRegister();
  if (IsOpcode(opcode, kSlotRead)) {
    const uint32_t address = (uint32_t{header[1]} << 16) | (uint32_t{header[2]} << 8) | header[3];
    return memory_[(static_cast<uint64_t>(address) + k) % SizeBytes()];
  }
  const auto& bytes = ids_.at(opcode).bytes;
  return k < bytes.size() ? bytes[k] : 0xFF;
}

}  // namespace kq
