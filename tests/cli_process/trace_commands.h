#pragma once

// A tool's trace (`--trace FILE`, one JSON object a command) read back as the commands a test
// picks a fault position from.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kq::test {

// One command of a run's trace.
struct Command {
  uint8_t opcode = 0;
  uint8_t spiOpcode = 0;  // byte 8 of an SPI transaction's block
  uint32_t address = 0;   // bytes 9..11: where a read or a page program goes
};

inline std::vector<Command> ParseTrace(const std::string& text) {
  std::vector<Command> commands;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cdb(nlohmann::json::parse(line)["cdb"].get<std::string>());
    std::vector<uint8_t> bytes;
    for (std::string byte; cdb >> byte;)
      bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    Command command;
    command.opcode = bytes.at(0);
    if (bytes.size() >= 12) {
      command.spiOpcode = bytes[8];
      command.address = (uint32_t{bytes[9]} << 16) | (uint32_t{bytes[10]} << 8) | bytes[11];
    }
    commands.push_back(command);
  }
  return commands;
}

using Kind = std::function<bool(const Command&)>;
inline const Kind kPageProgram = [](const Command& c) {
  return c.opcode == 0xE7 && c.spiOpcode == 0x02;
};
inline const Kind kChipErase = [](const Command& c) {
  return c.opcode == 0xE7 && (c.spiOpcode == 0x60 || c.spiOpcode == 0xC7);
};
inline const Kind kStatusWrite = [](const Command& c) {
  return c.opcode == 0xE7 && c.spiOpcode == 0x01;
};
inline const Kind kWriteEnable = [](const Command& c) {
  return c.opcode == 0xE7 && c.spiOpcode == 0x06;
};
inline const Kind kFlashRead = [](const Command& c) {
  return c.opcode == 0xE8 && c.spiOpcode == 0x03;
};
inline const Kind kSpiOut = [](const Command& c) { return c.opcode == 0xE7; };
inline const Kind kRestart = [](const Command& c) { return c.opcode == 0xE2; };

// How many commands of a kind come before `end`.
inline std::size_t CountOf(const std::vector<Command>& trace, const Kind& kind, std::size_t end) {
  return static_cast<std::size_t>(
      std::count_if(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(end), kind));
}

// The indexes of a trace's commands of a kind, in order.
inline std::vector<std::size_t> IndexesOf(const std::vector<Command>& trace, const Kind& kind) {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (kind(trace[i]))
      indexes.push_back(i);
  }
  return indexes;
}

// The index of the n-th command of a kind (from 0), or the trace's size when there is none.
inline std::size_t Nth(const std::vector<Command>& trace, const Kind& kind, std::size_t n) {
  const std::vector<std::size_t> indexes = IndexesOf(trace, kind);
  return n < indexes.size() ? indexes[n] : trace.size();
}

// The index of the last command of a kind before `end`, or the trace's size when there is none.
inline std::size_t LastBefore(const std::vector<Command>& trace, const Kind& kind,
                              std::size_t end) {
  for (std::size_t i = std::min(end, trace.size()); i-- > 0;) {
    if (kind(trace[i]))
      return i;
  }
  return trace.size();
}

// An emulator file's fault that strikes the trace's command `index` when the same run is made
// again: the emulator counts the commands of that opcode that went before it.
inline nlohmann::json FaultAt(const std::vector<Command>& trace, std::size_t index,
                              const std::string& effect) {
  const uint8_t opcode = trace.at(index).opcode;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", opcode);
  return {{"opcode", hex},
          {"after", CountOf(
                        trace, [&](const Command& c) { return c.opcode == opcode; }, index)},
          {"effect", effect}};
}

}  // namespace kq::test
