#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "ports/named_mutex.h"
#include "ports/scsi_transport.h"

namespace kq::fuzz {

// A reader whose every answer comes from the fuzz input: whether its disk opens, whether the
// platform call succeeds, the SCSI status, and the bytes of each data-in phase. Once the input
// is used up the reader stays silent (the call fails), so a run always ends.
class ScriptedTransport final : public ScsiTransport {
 public:
  explicit ScriptedTransport(FuzzedDataProvider& input) : input_(input) {}
  OpenedDisk Open(std::u16string_view diskPath) override;

  uint32_t commandsSeen() const { return commandsSeen_; }

 private:
  friend class ScriptedDevice;
  ScsiOutcome Answer(const ScsiCommand& command);

  FuzzedDataProvider& input_;
  uint32_t commandsSeen_ = 0;
};

// A mutex that every wait gets at once: the fuzz programs run one thread.
class FreeMutex final : public NamedMutex {
 public:
  bool Wait(uint32_t) override { return true; }
  void Release() override {}
};

}  // namespace kq::fuzz
