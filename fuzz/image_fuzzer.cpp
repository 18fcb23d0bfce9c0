// Fuzzes what the tool does with the bytes of a firmware image: parsing an image array, finding
// the version texts in its sections, bringing a reader's blocks up to date for the program's
// sections and assembling the write image.
//
// Input: the image array itself (configuration block, FW1, FW2, optional trailer; or a 256-byte
// half block). The parsed image then serves as program and as device image, is parsed again from
// a half block and from its own section buffer, and has its section buffers cut so that they
// disagree with its page counts. Odd input lengths also try version texts taken from the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "image/config_checksum.h"
#include "image/firmware_image.h"
#include "image/parse_image.h"
#include "image/prepare_device_image.h"
#include "image/section_pages.h"
#include "image/version_text.h"
#include "image/write_image.h"

namespace {

using namespace kq;

bool SameImage(const FirmwareImage& a, const FirmwareImage& b) {
  return a.config == b.config && a.trailer == b.trailer && a.fw1Data == b.fw1Data &&
         a.fw2Data == b.fw2Data && a.fw1Length == b.fw1Length && a.fw2Length == b.fw2Length;
}

bool SameBlocks(const FirmwareImage& a, const FirmwareImage& b) {
  return a.config == b.config && a.trailer == b.trailer;
}

std::span<const uint8_t> Slice(std::span<const uint8_t> bytes, std::size_t offset,
                               std::size_t length) {
  return bytes.subspan(offset, length);
}

// A parsed full image holds exactly what its configuration block declares, copied from where
// the layout puts it.
void CheckParsed(const FirmwareImage& image, std::span<const uint8_t> bytes) {
  const auto fw1 = static_cast<std::size_t>(DeclaredSectionLength(image.config, kSectionFw1));
  const auto fw2 = static_cast<std::size_t>(DeclaredSectionLength(image.config, kSectionFw2));
  KQ_FUZZ_CHECK(image.fw1Length == static_cast<int32_t>(fw1));
  KQ_FUZZ_CHECK(image.fw2Length == static_cast<int32_t>(fw2));
  KQ_FUZZ_CHECK(image.fw1Data.size() == fw1 && image.fw2Data.size() == fw2);
  if (bytes.size() == kBlockSize / 2)
    return;
  KQ_FUZZ_CHECK(std::equal(image.config.begin(), image.config.end(), bytes.begin()));
  const auto fw1Bytes = Slice(bytes, kBlockSize, fw1);
  const auto fw2Bytes = Slice(bytes, kBlockSize + fw1, fw2);
  KQ_FUZZ_CHECK(std::equal(image.fw1Data.begin(), image.fw1Data.end(), fw1Bytes.begin()));
  KQ_FUZZ_CHECK(std::equal(image.fw2Data.begin(), image.fw2Data.end(), fw2Bytes.begin()));
  const std::size_t trailerOffset = kBlockSize + fw1 + fw2;
  if (bytes.size() >= trailerOffset + kBlockSize) {
    const auto trailer = Slice(bytes, trailerOffset, kBlockSize);
    KQ_FUZZ_CHECK(std::equal(image.trailer.begin(), image.trailer.end(), trailer.begin()));
  } else {
    KQ_FUZZ_CHECK(std::all_of(image.trailer.begin(), image.trailer.end(),
                              [](uint8_t byte) { return byte == 0xFF; }));
  }
}

// The texts are bounded, and finding them changes nothing but the length fields.
void CheckVersionTexts(FirmwareImage& image, std::string& fw1, std::string& fw2) {
  FirmwareImage expected = image;
  RefreshSectionLength(expected, kSectionFw1);
  RefreshSectionLength(expected, kSectionFw2);
  fw1 = ExtractVersionText(image, kSectionFw1);
  fw2 = ExtractVersionText(image, kSectionFw2);
  KQ_FUZZ_CHECK(SameImage(image, expected));
  KQ_FUZZ_CHECK(fw1.size() < kFw1TextWindow);
  KQ_FUZZ_CHECK(fw2.size() <= kFw2VersionLength);
  KQ_FUZZ_CHECK(ExtractVersionText(image, 0).empty());
  KQ_FUZZ_CHECK(ExtractVersionText(image, 3).empty());
}

// The write image is the device's config, the program's sections and the device's trailer.
void CheckWriteImage(const FirmwareImage& device, FirmwareImage& program) {
  const std::size_t length = WriteImageLength(program);
  std::vector<uint8_t> buffer(length + 1, 0xA5);
  const bool sectionsHeld = program.fw1Data.size() >= static_cast<std::size_t>(program.fw1Length) &&
                            program.fw2Data.size() >= static_cast<std::size_t>(program.fw2Length);
  KQ_FUZZ_CHECK(!AssembleWriteImage(device, program, std::span(buffer).first(length - 1)));
  const bool assembled = AssembleWriteImage(device, program, buffer);
  KQ_FUZZ_CHECK(assembled == sectionsHeld);
  if (!assembled)
    return;
  const auto fw1 = static_cast<std::size_t>(program.fw1Length);
  const auto fw2 = static_cast<std::size_t>(program.fw2Length);
  KQ_FUZZ_CHECK(length == 2 * kBlockSize + fw1 + fw2);
  KQ_FUZZ_CHECK(std::equal(device.config.begin(), device.config.end(), buffer.begin()));
  KQ_FUZZ_CHECK(std::equal(program.fw1Data.begin(), program.fw1Data.begin() + fw1,
                           buffer.begin() + kBlockSize));
  KQ_FUZZ_CHECK(std::equal(program.fw2Data.begin(), program.fw2Data.begin() + fw2,
                           buffer.begin() + kBlockSize + fw1));
  KQ_FUZZ_CHECK(std::equal(device.trailer.begin(), device.trailer.end(),
                           buffer.begin() + kBlockSize + fw1 + fw2));
  KQ_FUZZ_CHECK(buffer[length] == 0xA5);
}

// Prepares the device image; a refusal leaves it as it was, a success stores the program's page
// counts and the checksum of the config that results.
void PrepareAndAssemble(FirmwareImage device, FirmwareImage program, std::string_view fw1,
                        std::string_view fw2) {
  const FirmwareImage before = device;
  if (!PrepareDeviceImage(device, program, fw1, fw2)) {
    KQ_FUZZ_CHECK(SameBlocks(device, before));
    return;
  }
  KQ_FUZZ_CHECK(DeclaredSectionLength(device.config, kSectionFw1) >= program.fw1Length);
  KQ_FUZZ_CHECK(DeclaredSectionLength(device.config, kSectionFw2) >= program.fw2Length);
  const uint16_t checksum = ConfigChecksum(device.config);
  KQ_FUZZ_CHECK(device.trailer[kConfigChecksumOffset] == (checksum >> 8));
  KQ_FUZZ_CHECK(device.trailer[kConfigChecksumOffset + 1] == (checksum & 0xFF));
  // Running it again on the same records gives the same result.
  FirmwareImage again = device;
  KQ_FUZZ_CHECK(PrepareDeviceImage(again, program, fw1, fw2));
  KQ_FUZZ_CHECK(SameBlocks(again, device));
  CheckWriteImage(device, program);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  VersionFromIdentification(text);

  FirmwareImage image;
  InitFirmwareImage(image);
  const FirmwareImage initial = image;
  if (!ParseImage(image, bytes)) {
    KQ_FUZZ_CHECK(SameImage(image, initial));
    return 0;
  }
  CheckParsed(image, bytes);

  std::string fw1;
  std::string fw2;
  CheckVersionTexts(image, fw1, fw2);
  PrepareAndAssemble(image, image, fw1, fw2);
  if (size % 2 == 1) {
    const std::string_view head = text.substr(0, std::min<std::size_t>(size / 2, 700));
    PrepareAndAssemble(image, image, head, text.substr(head.size(), 700));
  }

  // A second array parsed over an image that already holds one: a half block keeps the rest of
  // the current config, and an array that lies in the image's own section buffer is read whole
  // before the buffer goes.
  FirmwareImage reparsed = image;
  if (size >= kBlockSize / 2 && ParseImage(reparsed, bytes.first(kBlockSize / 2)))
    CheckParsed(reparsed, bytes.first(kBlockSize / 2));
  if (!image.fw1Data.empty()) {
    const std::vector<uint8_t> own = image.fw1Data;
    FirmwareImage self = image;
    if (ParseImage(self, self.fw1Data))
      CheckParsed(self, own);
  }

  // Section buffers that disagree with their page counts are never overrun, and never written.
  FirmwareImage cut = image;
  cut.fw1Data.resize(cut.fw1Data.size() / 2);
  cut.fw2Data.resize(cut.fw2Data.size() / 3);
  CheckVersionTexts(cut, fw1, fw2);
  CheckWriteImage(cut, cut);
  return 0;
}
