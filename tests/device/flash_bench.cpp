#include "flash_bench.h"

#include "device/vendor_commands.h"

namespace kq::test {

FlashPartEntry TestPart(uint32_t pageSize) {
  FlashPartEntry part{};
  part.pageSize = pageSize;
  part.commands[kSlotWriteEnable] = {0x06, 1, 0, 0};
  part.commands[kSlotWriteDisable] = {0x04, 1, 0, 0};
  part.commands[kSlotReadStatus] = {0x05, 1, 1, 0};
  part.commands[kSlotWriteStatus] = {0x01, 2, 0, 15};
  part.commands[kSlotRead] = {0x03, 4, 0, 1};
  part.commands[kSlotPageProgram] = {0x02, 4, 0, 3};
  part.commands[kSlotReadId] = {0x9F, 1, 3, 0};
  part.commands[kSlotChipErase] = {0xC7, 1, 0, 250};
  part.commands[kSlotProtection] = {0, 0, 0x9C, 0x80};  // protect 0x9C, unprotect 0x80
  return part;
}

Answer FlashModel::Respond(const SentCommand& command) {
  const uint8_t opcode = command.spiOpcode();
  const int occurrence = ++seen[opcode];
  if (opcode == failingOpcode && occurrence >= failFirst && occurrence < failFirst + failCount) {
    return Answer{true, 2, {}};
  }
  if (command.opcode() == kOpSpiCommandOut) {
    busyPollsLeft = busyPollsAfter.count(opcode) ? busyPollsAfter[opcode] : 0;
    return Answer{};
  }
  Answer answer;
  const uint32_t length = command.transferLength;
  if (opcode == 0x05) {
    const uint8_t status = busyPollsLeft > 0 ? kBusyStatus : kReadyStatus;
    if (busyPollsLeft > 0)
      --busyPollsLeft;
    answer.data.assign(length, status);
  } else if (opcode == 0x03) {
    const uint32_t address =
        (uint32_t{command.cdb[9]} << 16) | (command.cdb[10] << 8) | command.cdb[11];
    for (uint32_t i = 0; i < length; ++i) {
      answer.data.push_back(address + i < memory.size() ? memory[address + i] : 0xFF);
    }
    busyPollsLeft = busyPollsAfter.count(opcode) ? busyPollsAfter[opcode] : 0;
  } else {
    for (uint32_t i = 0; i < length; ++i)
      answer.data.push_back(static_cast<uint8_t>(0xC0 + i));
  }
  return answer;
}

FlashBench::FlashBench(const FlashPartEntry& entry) : part(entry) {
  record.flashPart = &part;
  record.flashId = 0;
  record.accessMode = access_mode::kSpiFlash;
  record.chipType = 1;
  transport.answer = [this](const SentCommand& command) { return flash.Respond(command); };
}

std::vector<std::string> FlashBench::Trace() const {
  std::vector<std::string> lines;
  for (const SentCommand& sent : transport.sent) {
    std::string line = sent.opcode() == kOpSpiCommandOut  ? "out"
                       : sent.opcode() == kOpSpiCommandIn ? "in"
                                                          : "other";
    const std::size_t count = sent.cdb.size() > 1 ? sent.cdb[1] : 0;
    if (sent.cdb.size() >= 8 + count) {
      line += " " + Hex(std::vector<uint8_t>(sent.cdb.begin() + 8, sent.cdb.begin() + 8 + count));
    }
    if (sent.spiDataLength() > 0)
      line += " +" + std::to_string(sent.spiDataLength());
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Repeat(const std::string& line, int times) {
  return std::vector<std::string>(times, line);
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> joined;
  for (const auto& part : parts)
    joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

}  // namespace kq::test
