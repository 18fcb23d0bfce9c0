#include "emulator/reader_from_report.h"

#include <algorithm>
#include <map>

#include "device/flash_part.h"
#include "device/vendor_commands.h"
#include "emulator/emulator_setup_check.h"
#include "emulator/flash_id_answers.h"
#include "emulator/identify_reply.h"
#include "emulator/reader_storage_content.h"
#include "emulator/recorded_reads.h"
#include "image/firmware_image.h"
#include "ports/device_text.h"

namespace kq {

namespace {

constexpr std::size_t kSpiOpcodeByte = 8;  // the first SPI byte of an SPI command block
constexpr uint8_t kSpiFlashChip = 1;
constexpr uint8_t kSectorStorageChip = 2;

std::string CommandKey(std::size_t index) {
  return "trace[" + std::to_string(index) + "]";
}

bool IsIdentification(const RecordedCommand& command, uint8_t opcode) {
  return command.cdb.size() > kSpiOpcodeByte && command.cdb[0] == kOpSpiCommandIn &&
         command.cdb[kSpiOpcodeByte] == opcode;
}

// What the flash answered to each identification opcode the last time it answered it; an opcode
// it never answered gets no answer.
std::map<uint8_t, std::optional<std::vector<uint8_t>>> IdAnswers(const BugReport& report) {
  std::map<uint8_t, std::optional<std::vector<uint8_t>>> answers;
  for (const uint8_t opcode : kFlashIdOpcodes) {
    answers[opcode] = std::nullopt;
    for (const RecordedCommand& command : report.commands) {
      if (IsIdentification(command, opcode) && command.Succeeded())
        answers[opcode] = command.data;
    }
  }
  return answers;
}

std::optional<IdentifyBytes> IdentifyAnswer(const BugReport& report) {
  for (auto command = report.commands.rbegin(); command != report.commands.rend(); ++command) {
    if (!command->cdb.empty() && command->cdb[0] == kOpIdentifyController && command->Succeeded() &&
        command->data.size() == IdentifyBytes().size()) {
      IdentifyBytes reply;
      std::copy(command->data.begin(), command->data.end(), reply.begin());
      return reply;
    }
  }
  return std::nullopt;
}

uint64_t PowerOfTwoAtLeast(uint64_t bytes) {
  uint64_t size = 1;
  while (size < bytes)
    size <<= 1;
  return size;
}

// Room for the default storage at least, and for every read.
uint64_t StorageSize(uint8_t chipType, uint64_t readEnd) {
  if (chipType == kSectorStorageChip) {
    const uint64_t sectors = (readEnd + kBlockSize - 1) / kBlockSize * kBlockSize;
    return std::max<uint64_t>(kDefaultEmulatedStorageBytes, sectors);
  }
  return std::max<uint64_t>(kDefaultEmulatedStorageBytes, PowerOfTwoAtLeast(readEnd));
}

// The storage as the reads saw it: later reads of an address replace earlier ones.
std::string RecordStorage(const BugReport& report, EmulatedReaderSetup& setup) {
  const std::vector<RecordedRead> reads =
      StorageReads(report.commands, RecordedStorageReading(report));
  uint64_t end = 0;
  for (const RecordedRead& read : reads) {
    end = std::max<uint64_t>(end, read.address + report.commands[read.command].data.size());
    if (end > kMaxEmulatedStorageBytes) {
      return CommandKey(read.command) + ".cdb: reads beyond the " +
             std::to_string(kMaxEmulatedStorageBytes) + " bytes an emulated reader holds";
    }
  }
  std::vector<uint8_t> storage(static_cast<std::size_t>(end), 0xFF);
  for (const RecordedRead& read : reads) {
    const std::vector<uint8_t>& data = report.commands[read.command].data;
    std::copy(data.begin(), data.end(),
              storage.begin() + static_cast<std::ptrdiff_t>(read.address));
  }
  setup.sizeBytes = static_cast<uint32_t>(StorageSize(setup.chipType, end));
  setup.recordedStorage = std::move(storage);
  return {};
}

// Every failed command of the check becomes a fault at the same repetition of the same command
// block; failures in a row at one block make one fault.
std::string RecordFaults(const BugReport& report, EmulatedReaderSetup& setup) {
  const std::span<const RecordedCommand> check = CommandsOfRun(report, "check");
  // Keyed by the block's bytes as text: GCC 12 at -O3 warns falsely about comparing byte vectors.
  std::map<std::string, uint64_t> seen;
  std::map<std::string, std::size_t> lastFault;
  for (const RecordedCommand& command : check) {
    const std::string block(command.cdb.begin(), command.cdb.end());
    const uint64_t repetition = seen[block]++;
    if (command.Succeeded())
      continue;
    const auto effect =
        command.status ? FaultSetup::Effect::kCheckCondition : FaultSetup::Effect::kNoAnswer;
    const auto last = lastFault.find(block);
    if (last != lastFault.end()) {
      FaultSetup& fault = setup.faults[last->second];
      if (fault.effect == effect && fault.after + fault.count == repetition) {
        ++fault.count;
        continue;
      }
    }
    if (setup.faults.size() == kMaxFaultsPerReader) {
      return "trace: the check failed at more than " + std::to_string(kMaxFaultsPerReader) +
             " places, more than an emulated reader can hold";
    }
    lastFault[block] = setup.faults.size();
    setup.faults.push_back(FaultSetup{command.cdb.front(), repetition, 1, effect, command.cdb});
  }
  return {};
}

std::string PresentedSerial(const BugReport& report) {
  const auto serial = report.reader.find("serial");
  if (serial == report.reader.end() || !serial->is_string())
    return {};
  const std::string& text = serial->get_ref<const std::string&>();
  return Utf8ToUtf16(text).size() <= MaxSerialLength() ? text : std::string();
}

}  // namespace

ReaderFromReportResult ReaderFromReport(const BugReport& report) {
  ReaderFromReportResult result;
  EmulatedReaderSetup& setup = result.setup;
  const StorageReading reading = RecordedStorageReading(report);
  setup.chipType = reading.chipType;
  setup.identifyReply = IdentifyAnswer(report);
  setup.serial = PresentedSerial(report);
  if (setup.chipType == kSpiFlashChip) {
    const auto flashId = report.reader.find("flashId");
    setup.flashRow = flashId != report.reader.end() && flashId->is_number_unsigned()
                         ? flashId->get<uint32_t>()
                         : 0;
    setup.idOverrides = IdAnswers(report);
  }
  if (setup.chipType == kSpiFlashChip || setup.chipType == kSectorStorageChip) {
    result.error = RecordStorage(report, setup);
    if (!result.ok())
      return result;
  }
  result.error = RecordFaults(report, setup);
  return result;
}

ReaderFromReportResult ReaderFromReportJson(const nlohmann::json& root) {
  const BugReportResult parsed = BugReportFromJson(root);
  if (!parsed.ok())
    return {{}, parsed.error};
  return ReaderFromReport(parsed.report);
}

ReaderFromReportResult ReaderFromReportFile(const std::string& path) {
  const BugReportResult parsed = LoadBugReport(path);
  ReaderFromReportResult result =
      parsed.ok() ? ReaderFromReport(parsed.report) : ReaderFromReportResult{{}, parsed.error};
  if (!result.ok() && result.error.find(path) == std::string::npos)
    result.error = path + ": " + result.error;
  return result;
}

}  // namespace kq
