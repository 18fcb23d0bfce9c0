#include "vm/gadget/flash_procedure_monitor.h"

#include <cstdio>

#include "device/vendor_commands.h"

namespace kq::gadget {
namespace {

constexpr std::size_t kSpiOpcodeAt = 8;
constexpr uint8_t kBusyBit = 0x01;

const char* StateName(int state) {
  static constexpr const char* kNames[] = {"idle", "awaiting its status write",
                                           "waiting for the flash"};
  return kNames[state];
}

}  // namespace

FlashProcedureMonitor::Kind FlashProcedureMonitor::Classify(std::span<const uint8_t> cdb) const {
  if (cdb[0] == kOpIdentifyController)
    return Kind::kIdentification;
  if (cdb.size() <= kSpiOpcodeAt || cdb[1] == 0)
    return Kind::kOther;
  const uint8_t spi = cdb[kSpiOpcodeAt];
  const auto is = [&](FlashSlot slot) {
    const uint32_t opcode = (*part_)[slot].opcode;
    return opcode != 0 && spi == static_cast<uint8_t>(opcode);
  };
  if (cdb[0] == kOpSpiCommandOut) {
    if (is(kSlotWriteDisable))
      return Kind::kWriteDisable;
    if (is(kSlotWriteEnable) || is(kSlotEnableWriteStatus))
      return Kind::kWriteEnableStep;
    return Kind::kFlashChange;
  }
  if (cdb[0] == kOpSpiCommandIn) {
    if (is(kSlotReadStatus))
      return Kind::kStatusRead;
    if (is(kSlotRead) || is(kSlotFastRead))
      return Kind::kOther;
    // Discovery reads identification with the read-ID opcodes of many parts.
    return Kind::kIdentification;
  }
  return Kind::kOther;
}

bool FlashProcedureMonitor::Allowed(Kind kind) const {
  switch (state_) {
    case State::kIdle:
      return true;
    case State::kAwaitingStatusWrite:
      return kind == Kind::kWriteDisable || kind == Kind::kWriteEnableStep ||
             kind == Kind::kFlashChange;
    case State::kBusy:
      return kind == Kind::kWriteDisable || kind == Kind::kStatusRead;
  }
  return true;
}

void FlashProcedureMonitor::Advance(Kind kind, std::span<const uint8_t> dataIn) {
  switch (kind) {
    case Kind::kWriteDisable:
      state_ = State::kIdle;
      break;
    case Kind::kWriteEnableStep:
      state_ = State::kAwaitingStatusWrite;
      break;
    case Kind::kFlashChange:
      state_ = State::kBusy;
      ++flashChanges_;
      break;
    case Kind::kStatusRead:
      if (state_ == State::kBusy && !dataIn.empty() && (dataIn[0] & kBusyBit) == 0)
        state_ = State::kIdle;
      break;
    case Kind::kIdentification:
    case Kind::kOther:
      break;
  }
}

std::string FlashProcedureMonitor::Describe(std::span<const uint8_t> cdb) const {
  char text[160];
  std::snprintf(text, sizeof text,
                "vendor command %llu (opcode %02x, byte 8 %02x) arrived while a flash "
                "procedure was %s",
                static_cast<unsigned long long>(commands_), cdb[0],
                cdb.size() > kSpiOpcodeAt ? cdb[kSpiOpcodeAt] : 0,
                StateName(static_cast<int>(state_)));
  return text;
}

bool FlashProcedureMonitor::Observe(std::span<const uint8_t> cdb, std::span<const uint8_t> dataIn,
                                    std::optional<uint8_t> status) {
  ++commands_;
  if (part_ == nullptr || cdb.empty())
    return false;
  const Kind kind = Classify(cdb);
  const bool broke = !Allowed(kind);
  if (broke && kind == Kind::kIdentification) {
    if (identificationInterleavings_++ == 0)
      firstIdentification_ = Describe(cdb);
  } else if (broke && interleavings_++ == 0) {
    first_ = Describe(cdb);
  }
  // Only a command the reader carried out moves the procedure on.
  if (status && *status == 0)
    Advance(kind, dataIn);
  return broke;
}

}  // namespace kq::gadget
