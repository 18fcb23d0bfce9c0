#include "emulator/reader_storage_content.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "image/config_identity.h"
#include "image/default_config_block.h"
#include "image/parse_image.h"
#include "image/prepare_device_image.h"
#include "image/section_pages.h"
#include "image/version_text.h"
#include "image/write_image.h"
#include "ports/device_text.h"
#include "res/carried_firmware.h"

namespace kq {

namespace {

constexpr uint8_t kStringDescriptorType = 3;

std::string ImageFileError(const std::string& path, std::string_view problem) {
  return "firmware: " + path + ": " + std::string(problem);
}

StorageContent ReadImageFile(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error)
    return {{}, ImageFileError(path, "cannot read the file (" + error.message() + ")")};
  if (size > kMaxEmulatedStorageBytes)
    return {{}, ImageFileError(path, "larger than any emulated storage (16 MiB)")};
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size()))
    return {{}, ImageFileError(path, "cannot read the file")};
  return {std::move(bytes), {}};
}

std::string SectionVersion(FirmwareImage& image, int section) {
  const auto& data = section == kSectionFw1 ? image.fw1Data : image.fw2Data;
  return data.empty() ? std::string() : ExtractVersionText(image, section);
}

}  // namespace

std::size_t MaxSerialLength() {
  const auto offset = SerialDescriptorOffset(DefaultConfigBlock());
  return offset ? (kDescriptorAreaEnd - *offset - 2) / 2 : 0;
}

std::optional<ConfigBlock> ConfigBlockWithSerial(std::u16string_view serial) {
  ConfigBlock config = DefaultConfigBlock();
  const auto offset = SerialDescriptorOffset(config);
  if (!offset || serial.size() > MaxSerialLength())
    return std::nullopt;
  // The old serial may have been longer: the area behind the chain is zero, as in the defaults.
  std::fill(config.begin() + static_cast<std::ptrdiff_t>(*offset),
            config.begin() + static_cast<std::ptrdiff_t>(kDescriptorAreaEnd), 0);
  std::size_t at = *offset;
  config[at++] = static_cast<uint8_t>(2 + 2 * serial.size());
  config[at++] = kStringDescriptorType;
  for (char16_t unit : serial) {
    config[at++] = static_cast<uint8_t>(unit & 0xFF);
    config[at++] = static_cast<uint8_t>(unit >> 8);
  }
  return config;
}

std::optional<std::vector<uint8_t>> WithFw2Version(std::span<const uint8_t> image,
                                                   std::string_view date, std::string_view build) {
  if (image.size() < kBlockSize)
    return std::nullopt;
  ConfigBlock config{};
  std::copy_n(image.begin(), kBlockSize, config.begin());
  const std::size_t fw2Start = kBlockSize + DeclaredSectionLength(config, kSectionFw1);
  const std::size_t fw2End = fw2Start + DeclaredSectionLength(config, kSectionFw2);
  if (fw2End > image.size())
    return std::nullopt;

  std::vector<uint8_t> copy(image.begin(), image.end());
  const auto sectionEnd = copy.begin() + static_cast<std::ptrdiff_t>(fw2End);
  const auto marker = std::search(copy.begin() + static_cast<std::ptrdiff_t>(fw2Start), sectionEnd,
                                  kFw2Marker.begin(), kFw2Marker.end());
  if (marker == sectionEnd)
    return std::nullopt;
  const auto windowEnd = marker + std::min<std::ptrdiff_t>(kFw2TextWindow, sectionEnd - marker);
  const auto textEnd = std::find(marker, windowEnd, uint8_t{0});

  // marker_field_field_date_build: the last two fields are the version.
  std::vector<std::vector<uint8_t>::iterator> separators;
  for (auto at = marker; at != textEnd; ++at) {
    if (*at == '_')
      separators.push_back(at);
  }
  if (separators.size() != 4)
    return std::nullopt;
  const auto dateField = separators[2] + 1;
  const auto buildField = separators[3] + 1;
  if (separators[3] - dateField != static_cast<std::ptrdiff_t>(date.size()) ||
      textEnd - buildField != static_cast<std::ptrdiff_t>(build.size())) {
    return std::nullopt;
  }
  std::copy(date.begin(), date.end(), dateField);
  std::copy(build.begin(), build.end(), buildField);
  return copy;
}

std::optional<std::vector<uint8_t>> OldCarriedImage() {
  return WithFw2Version(CarriedFirmwareImage(), kOldFw2Date, kOldFw2Build);
}

StorageContent StorageAfterUpdate(std::span<const uint8_t> image, const ConfigBlock& config) {
  FirmwareImage program;
  InitFirmwareImage(program);
  if (!ParseImage(program, image)) {
    return {{},
            "not a firmware image: it must hold a 512-byte configuration block and the "
            "sections that block declares"};
  }
  const std::string fw1Version = SectionVersion(program, kSectionFw1);
  const std::string fw2Version = SectionVersion(program, kSectionFw2);

  FirmwareImage device;
  InitFirmwareImage(device);
  device.config = config;
  if (!PrepareDeviceImage(device, program, fw1Version, fw2Version))
    return {{}, "its sections are too long for the page counts of a configuration block"};
  std::vector<uint8_t> bytes(WriteImageLength(program), 0xFF);
  if (!AssembleWriteImage(device, program, bytes))
    return {{}, "its sections could not be assembled"};
  return {std::move(bytes), {}};
}

StorageContent MakeStorageContent(const FirmwareChoice& firmware, std::string_view serialUtf8) {
  const auto config = ConfigBlockWithSerial(Utf8ToUtf16(serialUtf8));
  if (!config) {
    return {{},
            "serial: must be at most " + std::to_string(MaxSerialLength()) +
                " characters (it must fit the string descriptors of the configuration block)"};
  }
  switch (firmware.kind) {
    case FirmwareChoice::Kind::kBlank:
      return {};
    case FirmwareChoice::Kind::kCurrent:
      return StorageAfterUpdate(CarriedFirmwareImage(), *config);
    case FirmwareChoice::Kind::kOld: {
      const auto old = OldCarriedImage();
      if (!old)
        return {{}, "firmware: the carried image has no FW2 version text to make old"};
      return StorageAfterUpdate(*old, *config);
    }
    case FirmwareChoice::Kind::kImageFile:
      break;
  }
  StorageContent file = ReadImageFile(firmware.imageFile);
  if (!file.ok())
    return file;
  StorageContent content = StorageAfterUpdate(file.bytes, *config);
  if (!content.ok())
    content.error = ImageFileError(firmware.imageFile, content.error);
  return content;
}

}  // namespace kq
