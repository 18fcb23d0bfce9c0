#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "emulator/command_faults.h"
#include "emulator/command_trace.h"
#include "emulator/identify_reply.h"
#include "emulator/sector_storage.h"
#include "emulator/spi_flash.h"
#include "emulator/virtual_clock.h"
#include "ports/scsi_command.h"

namespace kq {

// The controller of one emulated card reader: it carries out the vendor commands on its storage
// (an SPI flash for chip type 1, sector storage for chip type 2, or none) and answers with a SCSI
// status, independent of how the commands arrive.
//
// A malformed or unsuitable command (wrong length, vendor bytes, guard pattern, direction or data
// length, an unknown opcode, a command for storage the reader does not have) gets CHECK CONDITION
// and changes nothing. Every command that reaches the powered reader advances the clock by the
// USB latency of usb_timing.h and goes into the attached trace.
//
// Thread-safe: one command at a time. Storage accessors hand out the storage itself; look at it
// only while no command runs.
class ReaderController {
 public:
  // chipType is what the identify answer reports; flash and sectors may both be null.
  ReaderController(VirtualClock& clock, uint8_t chipType, std::unique_ptr<SpiFlash> flash,
                   std::unique_ptr<SectorStorage> sectors);

  // The SCSI status (0 good, 2 CHECK CONDITION), or nothing when the reader does not answer:
  // it has no power or has stopped answering.
  std::optional<uint8_t> Execute(const ScsiCommand& command);

  // Called with false when the reader leaves the bus (restart, power cut) and with true when it
  // returns (right after a restart; at Replug). Runs on the thread that sent the command, after
  // the controller has finished it but while the transport still holds its command lock: it must
  // not send commands.
  using PresenceObserver = std::function<void(bool present)>;
  void SetPresenceObserver(PresenceObserver observer);
  // Trace entries of this reader carry readerIndex.
  void AttachTrace(CommandTrace* trace, int32_t readerIndex);

  // What a power-cut fault does besides cutting the reader's power: the command-line tool ends
  // its own process there, as a computer whose power goes would. Runs on the command's thread:
  // for a cut before the command, before the command reaches the storage; for a cut inside it,
  // once the half-done storage and status have gone to the listeners (the persist files), so
  // that a process ending there leaves them as the flash was left. Empty: only the reader loses
  // its power.
  using PowerCutAction = std::function<void()>;
  void SetPowerCutAction(PowerCutAction action);

  // What a stop fault does: the command-line tool stops its own process there, so that a test can
  // hold it at a known command and let it go on later. Runs on the command's thread as the
  // command arrives, before it reaches the storage; once it returns, the command goes on as if
  // no fault had struck. It runs without the controller's lock, so that it may look at the
  // reader, but it must not send commands: for a command that came through EmulatedTransport
  // the transport still holds its command lock, and the command would wait for itself. Empty: a
  // stop fault does nothing.
  using StopAction = std::function<void()>;
  void SetStopAction(StopAction action);

  // Faults.
  void AddCommandFault(const CommandFault& fault);
  void ClearCommandFaults();
  // Power goes off once the reader has received this many commands in all (at once when it
  // already has); the storage keeps what was written.
  void CutPowerAfterCommands(uint64_t commandCount);
  // Power goes while the reader carries out the commandCount-th command it receives in all: the
  // flash operation still running when that command arrives, or else the one the command starts
  // (a sector write included), is left half done as the seed decides; a command that finds none
  // running and starts none is cut before it reaches the storage. When the reader has already
  // received that many commands the power goes at once, and an operation still running is left
  // half done. The power-cut action does not run.
  void CutPowerInsideCommand(uint64_t commandCount, uint64_t seed);
  void CutPower();
  // The reader keeps power but answers nothing until Replug.
  void StopAnswering();
  // Restores power and answers, resets the controller state and ends the counted power cuts.
  void Replug();

  uint8_t ChipType() const { return chipType_; }
  void SetIdentifyReply(const IdentifyBytes& reply);
  IdentifyBytes IdentifyReply() const;
  SpiFlash* Flash() { return flash_.get(); }
  const SpiFlash* Flash() const { return flash_.get(); }
  SectorStorage* Sectors() { return sectors_.get(); }
  const SectorStorage* Sectors() const { return sectors_.get(); }
  VirtualClock& Clock() { return clock_; }

  bool Powered() const;
  bool Answering() const;
  uint64_t CommandsReceived() const;
  uint32_t RestartCount() const;
  // Changes whenever the reader leaves the bus; a disk handle opened before belongs to a device
  // that is gone.
  uint64_t Generation() const;

 private:
  std::optional<FaultStrike> Strike(const ScsiCommand& command, bool& countedCut);
  void RunStopAction(std::unique_lock<std::mutex>& hold);
  void LosePower(const ScsiCommand& command, const FaultStrike& fault, bool runAction);
  void LosePowerInside(const ScsiCommand& command, uint64_t seed);
  uint8_t Dispatch(const ScsiCommand& command);
  uint8_t Identify(const ScsiCommand& command);
  uint8_t Restart(const ScsiCommand& command);
  // With a seed, a write is cut short (SectorStorage::WriteCutShort).
  uint8_t TransferSectors(const ScsiCommand& command, std::optional<uint64_t> cutSeed);
  uint8_t SpiTransaction(const ScsiCommand& command);
  void ResetState();
  void Record(const ScsiCommand& command, std::optional<uint8_t> status, double arrivalMs);
  void Leave(std::vector<bool>& presenceEvents);
  void Notify(const std::vector<bool>& presenceEvents);

  VirtualClock& clock_;
  const uint8_t chipType_;
  IdentifyBytes identifyReply_;
  std::unique_ptr<SpiFlash> flash_;
  std::unique_ptr<SectorStorage> sectors_;

  mutable std::mutex lock_;
  CommandFaults faults_;
  std::optional<uint64_t> powerCutAfter_;
  struct CountedCut {
    uint64_t command;
    uint64_t seed;
  };
  std::optional<CountedCut> powerCutInside_;
  bool powered_ = true;
  bool answering_ = true;
  bool restartRequested_ = false;
  uint64_t commandsReceived_ = 0;
  uint32_t restartCount_ = 0;
  uint64_t generation_ = 0;
  CommandTrace* trace_ = nullptr;
  int32_t readerIndex_ = 0;
  PresenceObserver observer_;
  PowerCutAction powerCutAction_;
  StopAction stopAction_;
};

}  // namespace kq
