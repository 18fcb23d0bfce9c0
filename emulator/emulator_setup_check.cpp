#include "emulator/emulator_setup_check.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "device/flash_part.h"
#include "emulator/reader_storage_content.h"
#include "image/firmware_image.h"
#include "ports/device_text.h"

namespace kq {

namespace {

constexpr uint8_t kSpiFlashChip = 1;
constexpr uint8_t kSectorStorageChip = 2;

bool PowerOfTwo(uint64_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// Two spellings of one file count as the same file.
std::filesystem::path Normalized(const std::string& path) {
  std::error_code error;
  auto canonical = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::path(path).lexically_normal() : canonical;
}

std::string CheckReader(const EmulatedReaderSetup& reader, const std::string& key) {
  if (reader.chipType == kSpiFlashChip && reader.flashRow >= kFlashPartCount)
    return key + ".flash.row: " + FlashRowRule();
  if (HasStorage(reader.chipType) && reader.sizeBytes &&
      !StorageSizeAllowed(reader.chipType, *reader.sizeBytes))
    return key + ".flash.sizeBytes: " + StorageSizeRule(reader.chipType);
  if (Utf8ToUtf16(reader.serial).size() > MaxSerialLength())
    return key + ".serial: must be at most " + std::to_string(MaxSerialLength()) + " characters";
  if (reader.faults.size() > kMaxFaultsPerReader)
    return key + ".faults: at most " + std::to_string(kMaxFaultsPerReader) + " faults";
  if (reader.firmware.kind == FirmwareChoice::Kind::kImageFile && reader.firmware.imageFile.empty())
    return key + ".firmware: must be \"old\", \"current\", \"blank\" or the path of an image file";
  if (reader.persist && reader.persist->empty())
    return key + ".persist: must be the path of a file";
  if (reader.persist && !HasStorage(reader.chipType)) {
    return key + ".persist: a reader of chip type " + std::to_string(reader.chipType) +
           " has no storage to keep";
  }
  return {};
}

}  // namespace

std::string ReaderKey(std::size_t index) {
  return "readers[" + std::to_string(index) + "]";
}

std::string FlashRowRule() {
  return "must be an integer from 0 to " + std::to_string(kFlashPartCount - 1);
}

bool HasStorage(uint8_t chipType) {
  return chipType == kSpiFlashChip || chipType == kSectorStorageChip;
}

std::string StorageSizeRule(uint8_t chipType) {
  if (chipType == kSectorStorageChip) {
    return "must be a multiple of 512 from 512 to " + std::to_string(kMaxEmulatedStorageBytes);
  }
  return "must be a power of two from " + std::to_string(kMinEmulatedFlashBytes) + " to " +
         std::to_string(kMaxEmulatedStorageBytes);
}

bool StorageSizeAllowed(uint8_t chipType, uint64_t sizeBytes) {
  if (sizeBytes > kMaxEmulatedStorageBytes)
    return false;
  if (chipType == kSectorStorageChip)
    return sizeBytes >= kBlockSize && sizeBytes % kBlockSize == 0;
  return sizeBytes >= kMinEmulatedFlashBytes && PowerOfTwo(sizeBytes);
}

std::string CheckEmulatorSetup(const EmulatorSetup& setup) {
  if (setup.readers.size() > kMaxEmulatedReaders)
    return "readers: at most " + std::to_string(kMaxEmulatedReaders) + " readers";
  if (setup.otherUsbDevices < 0 || setup.otherUsbDevices > kMaxOtherUsbDevices) {
    return "otherUsbDevices: must be an integer from 0 to " + std::to_string(kMaxOtherUsbDevices);
  }
  std::vector<std::pair<std::filesystem::path, std::size_t>> persistFiles;
  for (std::size_t index = 0; index < setup.readers.size(); ++index) {
    const EmulatedReaderSetup& reader = setup.readers[index];
    if (std::string problem = CheckReader(reader, ReaderKey(index)); !problem.empty())
      return problem;
    if (!reader.persist)
      continue;
    // Two readers saving into one file would overwrite each other's storage.
    const auto file = Normalized(*reader.persist);
    for (const auto& [earlierFile, earlierIndex] : persistFiles) {
      if (earlierFile == file) {
        return ReaderKey(index) + ".persist: " + ReaderKey(earlierIndex) +
               " keeps its storage in the same file";
      }
    }
    persistFiles.emplace_back(file, index);
  }
  return {};
}

}  // namespace kq
