#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "device/flash_part.h"
#include "device/vendor_command_blocks.h"
#include "device/vendor_commands.h"
#include "vm/gadget/flash_procedure_monitor.h"

namespace kq::gadget {
namespace {

// Commands as the reader of part row 61 sees them (write enable 06, write disable 04, read
// status 05, write status 01, read 03, page program 02, chip erase 60), with the first status
// byte a status read answers.
struct Command {
  CommandBlock block;
  uint8_t answer = 0;
};

Command Out(std::initializer_list<uint8_t> spi, uint32_t length = 0) {
  return {
      SpiCommandBlock(kOpSpiCommandOut, std::data(spi), static_cast<uint8_t>(spi.size()), length)};
}
Command In(std::initializer_list<uint8_t> spi, uint32_t length, uint8_t answer = 0) {
  return {
      SpiCommandBlock(kOpSpiCommandIn, std::data(spi), static_cast<uint8_t>(spi.size()), length),
      answer};
}
const Command kWriteEnable = Out({0x06});
const Command kWriteDisable = Out({0x04});
const Command kWriteStatus = Out({0x01, 0x00});
const Command kProgram = Out({0x02, 0, 0, 0}, 256);
const Command kErase = Out({0x60});
const Command kBusy = In({0x05}, 2, 0x03);
const Command kReady = In({0x05}, 2, 0x00);
const Command kRead = In({0x03, 0, 0, 0}, 256);
const Command kIdentify = {IdentifyCommandBlock()};
const Command kReadId = In({0x9F}, 3);

// Procedure and identification interleavings.
std::pair<uint64_t, uint64_t> Interleavings(const FlashPartEntry* part,
                                            const std::vector<Command>& commands) {
  FlashProcedureMonitor monitor(part);
  for (const Command& command : commands) {
    const uint8_t data[2] = {command.answer, 0};
    monitor.Observe({command.block.bytes.data(), command.block.length}, data, uint8_t{0});
  }
  return {monitor.Interleavings(), monitor.IdentificationInterleavings()};
}

TEST(FlashProcedureMonitor, TellsOneProcessFromTwo) {
  const FlashPartEntry* part = &FlashPartTable[61];
  struct Case {
    const char* what;
    std::vector<Command> commands;
    uint64_t procedure;
    uint64_t identification;
  };
  const Case cases[] = {
      {"program, polls until ready, read",
       {kProgram, kBusy, kReady, kRead, kProgram, kReady, kReadId},
       0,
       0},
      {"protection off: enable, status write, polls, disable",
       {kWriteEnable, kWriteStatus, kBusy, kReady, kWriteDisable, kIdentify},
       0,
       0},
      {"erase, then the clean-up's write disable while busy", {kErase, kBusy, kWriteDisable}, 0, 0},
      {"a read between a program and its ready poll", {kProgram, kBusy, kRead, kReady}, 1, 0},
      {"a read between write enable and status write",
       {kWriteEnable, kRead, kWriteStatus, kReady},
       1,
       0},
      {"a program during another program", {kProgram, kProgram, kReady}, 1, 0},
      {"discovery while the erase runs", {kErase, kIdentify, kReadId, kReady}, 0, 2},
  };
  for (const Case& c : cases) {
    const auto [procedure, identification] = Interleavings(part, c.commands);
    EXPECT_EQ(procedure, c.procedure) << c.what;
    EXPECT_EQ(identification, c.identification) << c.what;
  }
}

TEST(FlashProcedureMonitor, OnlyCommandsCarriedOutMoveTheProcedureOn) {
  FlashProcedureMonitor monitor(&FlashPartTable[61]);
  const uint8_t ready[2] = {0, 0};
  const auto observe = [&](const Command& command, std::optional<uint8_t> status) {
    return monitor.Observe({command.block.bytes.data(), command.block.length}, ready, status);
  };
  EXPECT_FALSE(observe(kProgram, 2));  // refused: nothing runs
  EXPECT_FALSE(observe(kRead, 0));
  EXPECT_FALSE(observe(kProgram, 0));
  EXPECT_TRUE(observe(kRead, std::nullopt));
  EXPECT_NE(monitor.FirstInterleaving().find("opcode e8, byte 8 03"), std::string::npos);
}

TEST(FlashProcedureMonitor, WatchesNothingWithoutFlash) {
  const auto [procedure, identification] = Interleavings(nullptr, {kProgram, kRead, kIdentify});
  EXPECT_EQ(procedure + identification, 0u);
}

}  // namespace
}  // namespace kq::gadget
