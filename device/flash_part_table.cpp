#include <cstdint>

#include "device/flash_part.h"

namespace kq {
namespace {

// Every part answers the same write enable, write disable and status read, reads with 0x03 and
// programs pages with 0x02 behind three address bytes. The rows below differ only in what Part()
// takes; the commands this tool never sends are left zero.
constexpr FlashCommand kWriteEnable{0x06, 1, 0, 0};
constexpr FlashCommand kWriteDisable{0x04, 1, 0, 0};
constexpr FlashCommand kReadStatus{0x05, 1, 1, 0};
constexpr uint32_t kReadOpcode = 0x03;
constexpr uint32_t kPageProgramOpcode = 0x02;
constexpr uint32_t kAddressedCommandLength = 4;

constexpr FlashCommand WriteStatus(uint32_t opcode, uint32_t length, uint32_t waitMs) {
  return {opcode, length, 0, waitMs};
}
// A part without a status register write: the protection cannot be switched, nothing to wait for.
constexpr FlashCommand kNoWriteStatus{0, 0, 0, 0};

constexpr FlashCommand ReadId(uint32_t opcode, uint32_t length, uint32_t count) {
  return {opcode, length, count, 0};
}

struct ChipEraseCommand {
  uint32_t opcode;
  uint32_t waitMs;
};
constexpr ChipEraseCommand ChipErase(uint32_t opcode, uint32_t waitMs) {
  return {opcode, waitMs};
}

constexpr FlashCommand EnableWriteStatus(uint32_t opcode, uint32_t length) {
  return {opcode, length, 0, 0};
}
constexpr FlashCommand kNoEnableWriteStatus{0, 0, 0, 0};

constexpr FlashPartEntry Part(uint32_t pageSize, FlashCommand writeStatus, uint32_t readWaitMs,
                              uint32_t programWaitMs, FlashCommand readId,
                              ChipEraseCommand chipErase, FlashCommand enableWriteStatus,
                              uint32_t protectValue) {
  FlashPartEntry entry{};
  entry.pageSize = pageSize;
  entry.commands[kSlotWriteEnable] = kWriteEnable;
  entry.commands[kSlotWriteDisable] = kWriteDisable;
  entry.commands[kSlotReadStatus] = kReadStatus;
  entry.commands[kSlotWriteStatus] = writeStatus;
  entry.commands[kSlotRead] = {kReadOpcode, kAddressedCommandLength, 0, readWaitMs};
  entry.commands[kSlotPageProgram] = {kPageProgramOpcode, kAddressedCommandLength, 0,
                                      programWaitMs};
  entry.commands[kSlotReadId] = readId;
  entry.commands[kSlotChipErase] = {chipErase.opcode, 1, 0, chipErase.waitMs};
  entry.commands[kSlotEnableWriteStatus] = enableWriteStatus;
  entry.commands[kSlotProtection] = {0, 0, protectValue, 0};
  return entry;
}

// One part carried with every command it knows, including those this tool does not send.
constexpr FlashPartEntry kFullyDescribedPart{
    256,
    {{
        {0x06, 1, 0, 1},      // 0 write enable
        {0x04, 1, 0, 1},      // 1 write disable
        {0x05, 1, 1, 1},      // 2 read status
        {0x01, 2, 0, 5},      // 3 write status
        {0x03, 4, 256, 1},    // 4 read
        {0x02, 4, 0, 1},      // 5 page program
        {0x9F, 1, 3, 1},      // 6 read identification
        {0x20, 4, 16, 60},    // 7 sector erase
        {0xC7, 1, 1, 1000},   // 8 chip erase
        {0xD8, 4, 16, 1000},  // 9 block erase
        {0x0B, 5, 255, 1},    // 10 fast read
        {0, 0, 0, 0},         // 11
        {0, 0, 0, 0},         // 12
        {0, 0, 0, 0},         // 13
        {0xB9, 1, 0, 1},      // 14 power-down
        {0xAB, 1, 0, 1},      // 15 release from power-down
        {0xAB, 4, 1, 1},      // 16 read signature
        {0x90, 4, 2, 1},      // 17 read manufacturer and device identifier
        {0x90, 4, 2, 1},      // 18
        {0, 0, 0, 0},         // 19
        {0, 0, 0, 0},         // 20 enable write status: none
        {0, 0, 0x0C, 0},      // 21 protection: protect 0x0C, unprotect 0
        {0, 0, 0, 0},         // 22
        {0, 0, 0, 0},         // 23
        {0, 0, 0, 0},         // 24
        {0, 0, 0, 0},         // 25
        {0x5A, 5, 16, 1},     // 26 read discoverable parameters
    }},
};

}  // namespace

// Columns of Part(): page size, status write (opcode, length, poll ms), read poll ms, page
// program poll ms, read identification (opcode, length, bytes read), chip erase (opcode, poll
// ms), enable write status (opcode, length), status value that protects the whole chip.
// clang-format off
constexpr std::array<FlashPartEntry, kFlashPartCount> FlashPartTable = {
    /*  0 */ Part(32, WriteStatus(0x01, 2, 5), 5, 5, ReadId(0x9F, 1, 3), ChipErase(0x60, 1000), kNoEnableWriteStatus, 0x0C),
    /*  1 */ kFullyDescribedPart,
    /*  2 */ Part(256, WriteStatus(0x01, 2, 5), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 1000), kNoEnableWriteStatus, 0x0C),
    /*  3 */ Part(256, WriteStatus(0x01, 2, 10), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 1000), kNoEnableWriteStatus, 0x0C),
    /*  4 */ Part(256, WriteStatus(0x01, 2, 10), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 1000), kNoEnableWriteStatus, 0x0C),
    /*  5 */ Part(32, WriteStatus(0x01, 2, 5), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 1000), kNoEnableWriteStatus, 0x0C),
    /*  6 */ Part(32, WriteStatus(0x01, 2, 5), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 1500), kNoEnableWriteStatus, 0x0C),
    /*  7 */ Part(256, WriteStatus(0x01, 2, 40), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 9999), kNoEnableWriteStatus, 0x3C),
    /*  8 */ Part(256, WriteStatus(0x01, 2, 40), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 9999), kNoEnableWriteStatus, 0x3C),
    /*  9 */ Part(256, WriteStatus(0x01, 2, 40), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 9999), kNoEnableWriteStatus, 0x3C),
    /* 10 */ Part(256, WriteStatus(0x01, 2, 5), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 400), kNoEnableWriteStatus, 0x0C),
    /* 11 */ Part(256, WriteStatus(0x01, 2, 40), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 9999), kNoEnableWriteStatus, 0x3C),
    /* 12 */ Part(256, WriteStatus(0x01, 2, 64), 5, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 1700), kNoEnableWriteStatus, 0x3C),
    /* 13 */ Part(256, WriteStatus(0x01, 3, 30), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 700), kNoEnableWriteStatus, 0x3C),
    /* 14 */ Part(256, WriteStatus(0x01, 2, 60), 1, 1, ReadId(0x15, 1, 2), ChipErase(0x62, 1100), kNoEnableWriteStatus, 0x0C),
    /* 15 */ Part(256, WriteStatus(0x01, 2, 60), 1, 1, ReadId(0x15, 1, 2), ChipErase(0x62, 1100), kNoEnableWriteStatus, 0x0C),
    /* 16 */ Part(256, WriteStatus(0x01, 2, 60), 1, 1, ReadId(0x15, 1, 2), ChipErase(0x62, 1100), kNoEnableWriteStatus, 0x0C),
    /* 17 */ Part(128, WriteStatus(0x01, 2, 60), 1, 1, ReadId(0x15, 1, 2), ChipErase(0x62, 1100), kNoEnableWriteStatus, 0x0C),
    /* 18 */ Part(256, WriteStatus(0x01, 2, 1), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 9000), kNoEnableWriteStatus, 0x3C),
    /* 19 */ Part(256, WriteStatus(0x01, 2, 15), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 5000), kNoEnableWriteStatus, 0x3C),
    /* 20 */ Part(256, WriteStatus(0x01, 2, 15), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 4500), kNoEnableWriteStatus, 0x3C),
    /* 21 */ Part(256, WriteStatus(0x01, 2, 10), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 1000), kNoEnableWriteStatus, 0x0C),
    /* 22 */ Part(256, WriteStatus(0x01, 2, 10), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 1000), kNoEnableWriteStatus, 0x0C),
    /* 23 */ Part(256, WriteStatus(0x01, 2, 15), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 6000), kNoEnableWriteStatus, 0x0C),
    /* 24 */ Part(256, WriteStatus(0x01, 2, 5), 1, 2, ReadId(0x90, 4, 4), ChipErase(0x60, 1000), kNoEnableWriteStatus, 0x08),
    /* 25 */ Part(256, WriteStatus(0x01, 2, 5), 1, 2, ReadId(0x90, 4, 4), ChipErase(0x60, 1000), kNoEnableWriteStatus, 0x08),
    /* 26 */ Part(256, WriteStatus(0x01, 2, 5), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 850), kNoEnableWriteStatus, 0x0C),
    /* 27 */ Part(256, WriteStatus(0x01, 2, 5), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 850), kNoEnableWriteStatus, 0x0C),
    /* 28 */ Part(256, WriteStatus(0x01, 2, 5), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 1700), kNoEnableWriteStatus, 0x0C),
    /* 29 */ Part(256, WriteStatus(0x01, 2, 10), 1, 1, ReadId(0x90, 4, 4), ChipErase(0x60, 100), EnableWriteStatus(0x50, 1), 0x0C),
    /* 30 */ Part(256, WriteStatus(0x01, 2, 10), 1, 1, ReadId(0x90, 4, 4), ChipErase(0x60, 100), EnableWriteStatus(0x50, 1), 0x0C),
    /* 31 */ Part(256, WriteStatus(0x01, 2, 1), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 50), EnableWriteStatus(0x50, 1), 0x3C),
    /* 32 */ Part(256, kNoWriteStatus, 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 50), kNoEnableWriteStatus, 0x00),
    /* 33 */ Part(256, kNoWriteStatus, 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 50), kNoEnableWriteStatus, 0x00),
    /* 34 */ Part(256, WriteStatus(0x01, 3, 10), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 4000), EnableWriteStatus(0x50, 0), 0x1C),
    /* 35 */ Part(256, WriteStatus(0x01, 3, 10), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 4000), EnableWriteStatus(0x50, 0), 0x1C),
    /* 36 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0xAB, 4, 3), ChipErase(0xC7, 15), kNoEnableWriteStatus, 0x1C),
    /* 37 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0xAB, 4, 3), ChipErase(0xC7, 15), kNoEnableWriteStatus, 0x1C),
    /* 38 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0xAB, 4, 3), ChipErase(0xC7, 15), kNoEnableWriteStatus, 0x1C),
    /* 39 */ Part(256, WriteStatus(0x01, 2, 60), 1, 2, ReadId(0xAB, 4, 3), ChipErase(0xC7, 60), kNoEnableWriteStatus, 0x1C),
    /* 40 */ Part(256, WriteStatus(0x01, 2, 60), 1, 2, ReadId(0xAB, 4, 3), ChipErase(0xC7, 60), kNoEnableWriteStatus, 0x1C),
    /* 41 */ Part(256, WriteStatus(0x01, 2, 60), 1, 2, ReadId(0xAB, 4, 3), ChipErase(0xC7, 60), kNoEnableWriteStatus, 0x1C),
    /* 42 */ Part(256, WriteStatus(0x01, 2, 60), 1, 2, ReadId(0xAB, 4, 3), ChipErase(0xC7, 60), kNoEnableWriteStatus, 0x1C),
    /* 43 */ Part(256, WriteStatus(0x01, 2, 2), 1, 2, ReadId(0xAB, 4, 3), ChipErase(0xC7, 2), kNoEnableWriteStatus, 0x1C),
    /* 44 */ Part(256, WriteStatus(0x01, 2, 2), 1, 2, ReadId(0xAB, 4, 3), ChipErase(0xC7, 400), kNoEnableWriteStatus, 0x1C),
    /* 45 */ Part(256, WriteStatus(0x01, 2, 2), 1, 2, ReadId(0xAB, 4, 3), ChipErase(0xC7, 750), kNoEnableWriteStatus, 0x1C),
    /* 46 */ Part(256, WriteStatus(0x01, 3, 2), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 1000), kNoEnableWriteStatus, 0x7C),
    /* 47 */ Part(256, WriteStatus(0x01, 3, 10), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 3000), kNoEnableWriteStatus, 0x7C),
    /* 48 */ Part(256, WriteStatus(0x01, 3, 10), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 2000), kNoEnableWriteStatus, 0x7C),
    /* 49 */ Part(256, WriteStatus(0x01, 3, 10), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 1000), kNoEnableWriteStatus, 0x7C),
    /* 50 */ Part(256, WriteStatus(0x01, 3, 10), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 500), kNoEnableWriteStatus, 0x7C),
    /* 51 */ Part(256, WriteStatus(0x01, 3, 2), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 5000), kNoEnableWriteStatus, 0x7C),
    /* 52 */ Part(256, WriteStatus(0x01, 3, 16), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 800), kNoEnableWriteStatus, 0x7C),
    /* 53 */ Part(256, WriteStatus(0x01, 2, 5), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 5000), kNoEnableWriteStatus, 0x7C),
    /* 54 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 1500), kNoEnableWriteStatus, 0x08),
    /* 55 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 1500), kNoEnableWriteStatus, 0x08),
    /* 56 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 1800), kNoEnableWriteStatus, 0x08),
    /* 57 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 700), kNoEnableWriteStatus, 0x08),
    /* 58 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 600), kNoEnableWriteStatus, 0x08),
    /* 59 */ Part(256, WriteStatus(0x01, 3, 5), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 8000), kNoEnableWriteStatus, 0x1C),
    /* 60 */ Part(256, WriteStatus(0x01, 3, 5), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0xC7, 8000), kNoEnableWriteStatus, 0x1C),
    /* 61 */ Part(256, WriteStatus(0x01, 2, 10), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0x60, 1000), kNoEnableWriteStatus, 0x1C),
    /* 62 */ Part(256, WriteStatus(0x01, 2, 10), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 8000), kNoEnableWriteStatus, 0x1C),
    /* 63 */ Part(256, WriteStatus(0x01, 2, 16), 1, 1, ReadId(0x9F, 1, 3), ChipErase(0xC7, 1000), kNoEnableWriteStatus, 0x1C),
    /* 64 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 15), kNoEnableWriteStatus, 0x1C),
    /* 65 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 15), kNoEnableWriteStatus, 0x1C),
    /* 66 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 15), kNoEnableWriteStatus, 0x1C),
    /* 67 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 15), kNoEnableWriteStatus, 0x1C),
    /* 68 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 15), kNoEnableWriteStatus, 0x1C),
    /* 69 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 1000), kNoEnableWriteStatus, 0x1C),
    /* 70 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 1000), kNoEnableWriteStatus, 0x1C),
    /* 71 */ Part(256, WriteStatus(0x01, 2, 10), 1, 2, ReadId(0x9F, 1, 3), ChipErase(0x60, 1000), kNoEnableWriteStatus, 0x1C),
};
// clang-format on

// The identification reads into a four-byte buffer; a row asking for more would overrun it.
static_assert([] {
  for (const FlashPartEntry& part : FlashPartTable) {
    if (part.commands[kSlotReadId].dataCount > 4 || part.commands[kSlotReadStatus].dataCount > 4)
      return false;
  }
  return true;
}());

}  // namespace kq
