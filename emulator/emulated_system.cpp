#include "emulator/emulated_system.h"

#include <new>
#include <utility>

#include "emulator/emulated_storage_size.h"
#include "emulator/emulator_setup_check.h"
#include "emulator/persist_file.h"
#include "emulator/reader_factory.h"
#include "emulator/reader_storage_content.h"
#include "emulator/status_file.h"
#include "emulator/storage_image.h"
#include "ports/device_text.h"

namespace kq {

namespace {

FlashIdAnswers IdAnswers(const std::map<uint8_t, std::optional<std::vector<uint8_t>>>& overrides) {
  FlashIdAnswers answers;
  for (const auto& [opcode, bytes] : overrides)
    answers[opcode] = bytes ? FlashIdAnswer{true, *bytes} : FlashIdAnswer{false, {}};
  return answers;
}

std::unique_ptr<ReaderController> MakeController(VirtualClock& clock,
                                                 const EmulatedReaderSetup& setup) {
  switch (setup.chipType) {
    case 1: {
      FlashReaderSetup flash;
      flash.row = setup.flashRow;
      flash.sizeBytes = EmulatedStorageBytes(setup);
      flash.idOverrides = IdAnswers(setup.idOverrides);
      return MakeFlashReader(clock, flash);
    }
    case 2:
      return MakeSectorReader(clock, EmulatedStorageBytes(setup), setup.chipType);
    default:
      return MakeReaderWithoutStorage(clock, setup.chipType);
  }
}

uint64_t StorageBytes(const ReaderController& reader) {
  if (reader.Flash() != nullptr)
    return reader.Flash()->SizeBytes();
  if (reader.Sectors() != nullptr)
    return reader.Sectors()->SizeBytes();
  return 0;
}

// What the reader holds when it is plugged in: the persisted storage when there is one,
// otherwise the firmware of the setup. An error names the setting at fault.
std::string FillStorage(ReaderController& reader, const EmulatedReaderSetup& setup,
                        const std::string& key) {
  if (!HasStorage(setup.chipType))
    return {};
  if (setup.persist) {
    const PersistedStorage persisted = ReadPersistFile(*setup.persist, StorageBytes(reader));
    if (!persisted.error.empty())
      return key + ".persist: " + persisted.error;
    if (persisted.exists) {
      LoadImage(reader, persisted.bytes);
      return {};
    }
  }
  if (setup.recordedStorage) {
    if (!LoadImage(reader, *setup.recordedStorage))
      return key + ".from: the recorded storage is larger than the emulated one";
    return {};
  }
  const StorageContent content = MakeStorageContent(setup.firmware, setup.serial);
  if (!content.ok())
    return key + "." + content.error;
  if (!LoadImage(reader, content.bytes)) {
    const std::string needs = "the firmware needs " + std::to_string(content.bytes.size()) +
                              " bytes, more than the " + std::to_string(StorageBytes(reader));
    if (setup.sizeBytes || setup.chipType != 1)
      return key + ".flash.sizeBytes: " + needs + " of the storage";
    return key + ".flash.row: " + needs + " of the flash of row " + std::to_string(setup.flashRow);
  }
  return {};
}

// The flash's non-volatile status bits as the status file beside its persist file keeps them; a
// flash without that file keeps the bits it starts with.
std::string RestoreStatus(SpiFlash& flash, const std::string& persist) {
  const PersistedStatus status = ReadStatusFile(StatusFilePath(persist));
  if (status.exists && status.error.empty())
    flash.SetProtectionBits(status.nonVolatileBits);
  return status.error;
}

FaultEffect FaultEffectOf(FaultSetup::Effect effect) {
  switch (effect) {
    case FaultSetup::Effect::kCheckCondition:
      return FaultEffect::kCheckCondition;
    case FaultSetup::Effect::kPowerCut:
      return FaultEffect::kPowerCut;
    case FaultSetup::Effect::kNoAnswer:
      return FaultEffect::kNoAnswer;
    case FaultSetup::Effect::kPowerCutInside:
      return FaultEffect::kPowerCutInside;
    case FaultSetup::Effect::kStop:
      return FaultEffect::kStop;
  }
  return FaultEffect::kCheckCondition;
}

CommandFault CommandFaultOf(const FaultSetup& fault) {
  return CommandFault{.opcode = fault.opcode,
                      .after = fault.after,
                      .count = fault.count,
                      .effect = FaultEffectOf(fault.effect),
                      .cdb = fault.cdb,
                      .seed = fault.seed};
}

// Every change of the reader's storage goes to its persist file at once.
void WriteThrough(ReaderController& reader, PersistWriter& writer) {
  if (SpiFlash* flash = reader.Flash()) {
    flash->SetChangeListener([&writer](uint32_t offset, std::span<const uint8_t> bytes) {
      writer.Write(offset, bytes);
    });
    flash->SetStatusListener(
        [&writer](uint8_t nonVolatileBits) { writer.WriteStatus(nonVolatileBits); });
  }
  if (SectorStorage* sectors = reader.Sectors()) {
    sectors->SetChangeListener([&writer](uint64_t offset, std::span<const uint8_t> bytes) {
      writer.Write(offset, bytes);
    });
  }
}

}  // namespace

EmulatedSystem::EmulatedSystem(DeviceNaming naming, Clock* realClock)
    : tree_(naming), transport_(clock_), slotPaths_(transport_) {
  if (realClock == nullptr)
    return;
  readerClocks_ = std::make_unique<ReaderClocks>(clock_, *realClock);
  transport_.SetCommandDone([clocks = readerClocks_.get()](ReaderController& reader) {
    clocks->CommandDone(reader.Clock());
  });
}

EmulatedSystem::~EmulatedSystem() = default;

EmulatedSystemResult EmulatedSystem::Create(const EmulatorSetup& setup) {
  return Build(setup, nullptr);
}

EmulatedSystemResult EmulatedSystem::CreateAtDeviceSpeed(const EmulatorSetup& setup,
                                                         Clock& realClock) {
  return Build(setup, &realClock);
}

EmulatedSystemResult EmulatedSystem::Build(const EmulatorSetup& setup, Clock* realClock) {
  if (std::string problem = CheckEmulatorSetup(setup); !problem.empty())
    return {nullptr, std::move(problem)};
  try {
    std::unique_ptr<EmulatedSystem> system(new EmulatedSystem(setup.naming, realClock));
    // The other devices come first, as a computer's keyboard and mouse usually do.
    system->tree_.AddOtherUsbDevices(setup.otherUsbDevices);
    for (std::size_t index = 0; index < setup.readers.size(); ++index) {
      if (std::string problem = system->AddReader(setup.readers[index], index); !problem.empty())
        return {nullptr, std::move(problem)};
    }
    return {std::move(system), {}};
  } catch (const std::bad_alloc&) {
    return {nullptr, "not enough memory for the emulated readers"};
  }
}

std::string EmulatedSystem::AddReader(const EmulatedReaderSetup& setup, std::size_t index) {
  const std::string key = ReaderKey(index);
  VirtualClock& clock = readerClocks_ ? readerClocks_->AddReader() : clock_;
  std::unique_ptr<ReaderController> controller = MakeController(clock, setup);
  if (std::string problem = FillStorage(*controller, setup, key); !problem.empty())
    return problem;
  if (controller->Flash() != nullptr && setup.persist) {
    if (std::string problem = RestoreStatus(*controller->Flash(), *setup.persist);
        !problem.empty()) {
      return key + ".persist: " + problem;
    }
  }
  if (setup.identifyReply)
    controller->SetIdentifyReply(*setup.identifyReply);
  for (const FaultSetup& fault : setup.faults)
    controller->AddCommandFault(CommandFaultOf(fault));
  if (HasStorage(setup.chipType) && setup.persist) {
    std::string error;
    auto writer = PersistWriter::Open(*setup.persist, ReadWholeStorage(*controller), error);
    if (!writer)
      return key + ".persist: " + error;
    WriteThrough(*controller, *writer);
    persist_.push_back(std::move(writer));
    persistPaths_.emplace_back(index, *setup.persist);
  }
  const ReaderNodes nodes =
      tree_.AddReader(*controller, setup.attachment, Utf8ToUtf16(setup.serial));
  transport_.AddReader(nodes.diskPaths.front(), std::move(controller));
  for (std::size_t slot = 1; slot < nodes.diskPaths.size(); ++slot)
    slotPaths_.AddAlias(nodes.diskPaths[slot], nodes.diskPaths.front());
  return {};
}

DiscoveryPorts EmulatedSystem::ports() {
  return DiscoveryPorts{tree_, mutexes_, CommandChannel{slotPaths_, ToolClock()}};
}

Clock& EmulatedSystem::ToolClock() {
  if (readerClocks_)
    return *readerClocks_;
  return clock_;
}

void EmulatedSystem::SetPowerCutAction(ReaderController::PowerCutAction action) {
  for (std::size_t index = 0; index < readerCount(); ++index)
    reader(index).SetPowerCutAction(action);
}

void EmulatedSystem::SetStopAction(ReaderController::StopAction action) {
  for (std::size_t index = 0; index < readerCount(); ++index)
    reader(index).SetStopAction(action);
}

void EmulatedSystem::ShareThePersistFiles(const PersistFileLocks& locks) {
  for (const auto& entry : persistPaths_) {
    // Named copies: lambdas may not capture structured bindings in every compiler the tool uses.
    const std::string path = entry.second;
    ReaderController& controller = reader(entry.first);
    EmulatedTransport::ClaimHooks hooks;
    hooks.claim = [&controller, path, locks](ClaimRefusal& refusal) -> std::unique_ptr<DiskClaim> {
      std::unique_ptr<DiskClaim> lock = locks.lock(path);
      if (!lock) {
        refusal.busy = true;
        refusal.outcome = ScsiOutcome::Failed(ScsiFailure::kBusy);
        return nullptr;
      }
      const PersistedStorage persisted = ReadPersistFile(path, StorageBytes(controller));
      if (persisted.exists && persisted.error.empty())
        LoadImage(controller, persisted.bytes);
      if (controller.Flash() != nullptr)
        RestoreStatus(*controller.Flash(), path);
      return lock;
    };
    hooks.heldElsewhere = [path, locks] { return locks.locked(path); };
    transport_.SetClaimHooks(entry.first, std::move(hooks));
  }
}

std::string EmulatedSystem::SavePersisted() {
  for (const auto& writer : persist_) {
    if (!writer->Error().empty())
      return writer->Error();
  }
  return {};
}

}  // namespace kq
