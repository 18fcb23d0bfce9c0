#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/clock.h"
#include "ports/scsi_transport.h"

namespace kq::test {

// How the controller behind one disk path answers.
struct ScriptedController {
  std::optional<uint8_t> chipType = 2;  // nothing: the identify command fails
  // Identification bytes per read-identification opcode; an opcode left out is not answered.
  std::map<uint8_t, std::vector<uint8_t>> flashIds;
};

// Controllers reached through their disk paths; only the identify command and SPI reads are
// answered, everything else gets CHECK CONDITION like an unknown command on a real reader.
class ScriptedControllers final : public ScsiTransport {
 public:
  ScriptedController& Add(std::u16string_view diskPath);

  // Disk paths that received the identify command, in order.
  const std::vector<std::u16string>& identified() const { return identified_; }

  OpenedDisk Open(std::u16string_view diskPath) override;

 private:
  ScsiOutcome Execute(const std::u16string& diskPath, const ScsiCommand& command);
  friend class ScriptedDisk;

  std::map<std::u16string, ScriptedController, std::less<>> controllers_;
  std::vector<std::u16string> identified_;
};

// Time that moves only when someone sleeps.
class ManualClock final : public Clock {
 public:
  void SleepMs(uint32_t milliseconds) override { now_ += milliseconds; }
  double NowMs() const override { return now_; }

 private:
  double now_ = 0;
};

}  // namespace kq::test
