#include "emulator/reader_controller.h"

#include <algorithm>
#include <array>
#include <utility>

#include "device/vendor_commands.h"
#include "emulator/usb_timing.h"
#include "emulator/vendor_cdb.h"

namespace kq {

namespace {

constexpr uint8_t kGood = kScsiStatusGood;
constexpr uint8_t kCheck = kScsiStatusCheckCondition;
constexpr uint8_t kFlashWriteEnable = 0x06;

// Opcodes after which a flash needs its write-enable latch; the controller sets it itself.
bool NeedsWriteEnable(uint8_t opcode) {
  static constexpr std::array<uint8_t, 7> kProgramAndErase = {0x02, 0x20, 0x52, 0xD8,
                                                              0x60, 0x62, 0xC7};
  return std::find(kProgramAndErase.begin(), kProgramAndErase.end(), opcode) !=
         kProgramAndErase.end();
}

}  // namespace

ReaderController::ReaderController(VirtualClock& clock, uint8_t chipType,
                                   std::unique_ptr<SpiFlash> flash,
                                   std::unique_ptr<SectorStorage> sectors)
    : clock_(clock),
      chipType_(chipType),
      identifyReply_(DefaultIdentifyReply(chipType)),
      flash_(std::move(flash)),
      sectors_(std::move(sectors)) {}

std::optional<uint8_t> ReaderController::Execute(const ScsiCommand& command) {
  std::vector<bool> presenceEvents;
  std::optional<uint8_t> status;
  {
    std::unique_lock hold(lock_);
    if (!powered_)
      return std::nullopt;
    const double arrivalMs = clock_.NowMs();
    clock_.Advance(UsbCommandLatencyMs(static_cast<uint32_t>(command.data.size())));
    ++commandsReceived_;
    bool countedCut = false;
    std::optional<FaultStrike> fault = Strike(command, countedCut);
    if (fault && fault->effect == FaultEffect::kStop) {
      RunStopAction(hold);
      fault.reset();
      if (!powered_)
        return std::nullopt;  // cut while the action ran: the command never got through
    }
    const bool powerCut = fault && (fault->effect == FaultEffect::kPowerCut ||
                                    fault->effect == FaultEffect::kPowerCutInside);
    if (powerCut) {
      LosePower(command, *fault, /*runAction=*/!countedCut);
      Record(command, std::nullopt, arrivalMs);
      Leave(presenceEvents);
    } else if (answering_ && !fault) {
      status = Dispatch(command);
    } else if (answering_ && fault->effect == FaultEffect::kCheckCondition) {
      status = kCheck;
    }
    if (powered_)
      Record(command, status, arrivalMs);
    if (std::exchange(restartRequested_, false)) {
      Leave(presenceEvents);
      ResetState();
      presenceEvents.push_back(true);
    }
    if (powered_ && powerCutAfter_ && commandsReceived_ >= *powerCutAfter_) {
      powered_ = false;
      Leave(presenceEvents);
    }
  }
  Notify(presenceEvents);
  return status;
}

// What strikes the arriving command: the power cut counted by CutPowerInsideCommand before any
// command fault (all of which count the command all the same).
std::optional<FaultStrike> ReaderController::Strike(const ScsiCommand& command, bool& countedCut) {
  std::optional<FaultStrike> fault = faults_.Check(command.cdb);
  countedCut = powerCutInside_ && commandsReceived_ == powerCutInside_->command;
  if (countedCut)
    fault = FaultStrike{FaultEffect::kPowerCutInside, powerCutInside_->seed};
  return fault;
}

// The action may stop the whole process, or look at the reader, which takes the lock.
void ReaderController::RunStopAction(std::unique_lock<std::mutex>& hold) {
  const StopAction action = stopAction_;
  if (!action)
    return;
  hold.unlock();
  action();
  hold.lock();
}

// The action (the command-line tool ends its process) comes once the half-done storage has gone
// to the change listeners.
void ReaderController::LosePower(const ScsiCommand& command, const FaultStrike& fault,
                                 bool runAction) {
  if (fault.effect == FaultEffect::kPowerCutInside)
    LosePowerInside(command, fault.seed);
  if (runAction && powerCutAction_)
    powerCutAction_();
  powered_ = false;
}

// A flash operation still running when the command arrives is the one the power cuts short.
// Otherwise a command that writes the storage goes through, and what it started is cut short:
// the volatile latches any other flash command sets go with the power anyway. Reads, identify
// and restart never reach the storage, as with a cut before the command.
void ReaderController::LosePowerInside(const ScsiCommand& command, uint64_t seed) {
  if (flash_ && flash_->CutShortRunningOperation(seed))
    return;
  if (!answering_ || command.cdb.empty())
    return;
  if (command.cdb[0] == kOpSpiCommandOut && flash_) {
    SpiTransaction(command);
    flash_->CutShortRunningOperation(seed);
  } else if (command.cdb[0] == kOpWriteSectors) {
    TransferSectors(command, seed);
  }
}

void ReaderController::Record(const ScsiCommand& command, std::optional<uint8_t> status,
                              double arrivalMs) {
  if (trace_ == nullptr)
    return;
  TraceEntry entry;
  entry.reader = readerIndex_;
  entry.cdb.assign(command.cdb.begin(), command.cdb.end());
  entry.direction = command.direction;
  entry.length = static_cast<uint32_t>(command.data.size());
  entry.status = status;
  entry.timeMs = arrivalMs;
  if (trace_->KeepsData())
    entry.data.emplace(command.data.begin(), command.data.end());
  trace_->Append(std::move(entry));
}

uint8_t ReaderController::Dispatch(const ScsiCommand& command) {
  if (command.cdb.empty())
    return kCheck;
  // The controller never sends a single byte: the command set reads two where one is wanted.
  if (command.direction == DataDirection::kIn && command.data.size() == 1)
    return kCheck;
  switch (command.cdb[0]) {
    case kOpIdentifyController:
      return Identify(command);
    case kOpResetController:
      return Restart(command);
    case kOpReadSectors:
    case kOpWriteSectors:
      return TransferSectors(command, std::nullopt);
    case kOpSpiCommandOut:
    case kOpSpiCommandIn:
      return SpiTransaction(command);
    default:
      return kCheck;
  }
}

uint8_t ReaderController::Identify(const ScsiCommand& command) {
  if (!IsIdentifyCdb(command.cdb) || command.direction != DataDirection::kIn ||
      command.data.size() != identifyReply_.size()) {
    return kCheck;
  }
  std::copy(identifyReply_.begin(), identifyReply_.end(), command.data.begin());
  return kGood;
}

// The restart itself happens once the command is answered (see Execute).
uint8_t ReaderController::Restart(const ScsiCommand& command) {
  if (!IsRestartCdb(command.cdb) || command.direction != DataDirection::kNone ||
      !command.data.empty()) {
    return kCheck;
  }
  restartRequested_ = true;
  ++restartCount_;
  return kGood;
}

// The data phase decides how many bytes move, from the addressed sector on: the tool's last
// piece carries a sector count rounded down, and a one-byte read travels as two bytes. The count
// must still be that rounded-down figure.
uint8_t ReaderController::TransferSectors(const ScsiCommand& command,
                                          std::optional<uint64_t> cutSeed) {
  const auto cdb = ParseSectorCdb(command.cdb);
  if (!cdb || sectors_ == nullptr || command.data.empty())
    return kCheck;
  const bool read = command.cdb[0] == kOpReadSectors;
  const auto expected = read ? DataDirection::kIn : DataDirection::kOut;
  if (command.direction != expected || cdb->count != command.data.size() / kSectorSize) {
    return kCheck;
  }
  const uint64_t offset = uint64_t{cdb->sector} * kSectorSize;
  if (!sectors_->Holds(offset, command.data.size()))
    return kCheck;
  if (read) {
    sectors_->Read(offset, command.data);
  } else if (cutSeed) {
    sectors_->WriteCutShort(offset, command.data, *cutSeed);
  } else {
    sectors_->Write(offset, command.data);
  }
  return kGood;
}

uint8_t ReaderController::SpiTransaction(const ScsiCommand& command) {
  const auto cdb = ParseSpiCdb(command.cdb);
  if (!cdb || flash_ == nullptr || cdb->dataLength != command.data.size())
    return kCheck;
  const bool out = command.cdb[0] == kOpSpiCommandOut;
  const auto expected = !out                   ? DataDirection::kIn
                        : command.data.empty() ? DataDirection::kNone
                                               : DataDirection::kOut;
  if (command.direction != expected || (!out && command.data.empty()))
    return kCheck;
  // Without command bytes the controller can only select and deselect the flash: an empty
  // transaction, which two parts of the tool's table ask for. Shifting data alone, or reading
  // without a command, makes no sense and is refused.
  if (cdb->commandBytes.empty() && !command.data.empty())
    return kCheck;
  if (!out)
    return flash_->TransactIn(cdb->commandBytes, command.data) ? kGood : kCheck;
  if (!cdb->commandBytes.empty() && NeedsWriteEnable(cdb->commandBytes[0])) {
    const std::array<uint8_t, 1> writeEnable = {kFlashWriteEnable};
    flash_->TransactOut(writeEnable, {});
  }
  return flash_->TransactOut(cdb->commandBytes, command.data) ? kGood : kCheck;
}

void ReaderController::ResetState() {
  if (flash_)
    flash_->ResetLatches();
}

void ReaderController::Leave(std::vector<bool>& presenceEvents) {
  ++generation_;
  presenceEvents.push_back(false);
}

void ReaderController::Notify(const std::vector<bool>& presenceEvents) {
  if (presenceEvents.empty())
    return;
  PresenceObserver observer;
  {
    std::lock_guard hold(lock_);
    observer = observer_;
  }
  if (!observer)
    return;
  for (bool present : presenceEvents)
    observer(present);
}

void ReaderController::SetPresenceObserver(PresenceObserver observer) {
  std::lock_guard hold(lock_);
  observer_ = std::move(observer);
}

void ReaderController::AttachTrace(CommandTrace* trace, int32_t readerIndex) {
  std::lock_guard hold(lock_);
  trace_ = trace;
  readerIndex_ = readerIndex;
}

void ReaderController::SetPowerCutAction(PowerCutAction action) {
  std::lock_guard hold(lock_);
  powerCutAction_ = std::move(action);
}

void ReaderController::SetStopAction(StopAction action) {
  std::lock_guard hold(lock_);
  stopAction_ = std::move(action);
}

void ReaderController::AddCommandFault(const CommandFault& fault) {
  std::lock_guard hold(lock_);
  faults_.Add(fault);
}

void ReaderController::ClearCommandFaults() {
  std::lock_guard hold(lock_);
  faults_.Clear();
}

void ReaderController::CutPowerAfterCommands(uint64_t commandCount) {
  {
    std::lock_guard hold(lock_);
    powerCutAfter_ = commandCount;
    if (commandsReceived_ < commandCount || !powered_)
      return;
  }
  CutPower();
}

void ReaderController::CutPowerInsideCommand(uint64_t commandCount, uint64_t seed) {
  std::vector<bool> presenceEvents;
  {
    std::lock_guard hold(lock_);
    powerCutInside_ = CountedCut{commandCount, seed};
    if (commandsReceived_ < commandCount || !powered_)
      return;
    if (flash_)
      flash_->CutShortRunningOperation(seed);
    powered_ = false;
    Leave(presenceEvents);
  }
  Notify(presenceEvents);
}

void ReaderController::CutPower() {
  std::vector<bool> presenceEvents;
  {
    std::lock_guard hold(lock_);
    if (!powered_)
      return;
    powered_ = false;
    Leave(presenceEvents);
  }
  Notify(presenceEvents);
}

void ReaderController::StopAnswering() {
  std::lock_guard hold(lock_);
  answering_ = false;
}

void ReaderController::Replug() {
  std::vector<bool> presenceEvents;
  {
    std::lock_guard hold(lock_);
    if (powered_)
      Leave(presenceEvents);
    powered_ = true;
    answering_ = true;
    powerCutAfter_.reset();
    powerCutInside_.reset();
    if (flash_)
      flash_->PowerCycle();
    presenceEvents.push_back(true);
  }
  Notify(presenceEvents);
}

void ReaderController::SetIdentifyReply(const IdentifyBytes& reply) {
  std::lock_guard hold(lock_);
  identifyReply_ = reply;
}

IdentifyBytes ReaderController::IdentifyReply() const {
  std::lock_guard hold(lock_);
  return identifyReply_;
}

bool ReaderController::Powered() const {
  std::lock_guard hold(lock_);
  return powered_;
}

bool ReaderController::Answering() const {
  std::lock_guard hold(lock_);
  return answering_;
}

uint64_t ReaderController::CommandsReceived() const {
  std::lock_guard hold(lock_);
  return commandsReceived_;
}

uint32_t ReaderController::RestartCount() const {
  std::lock_guard hold(lock_);
  return restartCount_;
}

uint64_t ReaderController::Generation() const {
  std::lock_guard hold(lock_);
  return generation_;
}

}  // namespace kq
