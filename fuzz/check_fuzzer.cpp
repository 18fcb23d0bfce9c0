// Fuzzes the device check with whatever a reader's storage holds: an emulated reader (sector
// storage or an SPI flash of any table row) carries the input's configuration block, sections
// and trailer, may refuse or drop commands, and the tool checks it, reports its version and, when
// the update is offered, prepares the device image and assembles the write image.
//
// Input: a 12-byte header, then the storage contents from address 0 (blank 0xFF behind them).
//   byte 0     bit 0: SPI flash (chip type 1) instead of sector storage (chip type 2)
//              bit 1: put the controller's signature into the configuration block
//              bit 2: the carried image has no version texts
//   byte 1     the flash's row of the part table (modulo the number of rows)
//   bytes 2-9  two command faults of four bytes: opcode choice (0: none), commands that pass
//              first, commands that fail, effect (odd: no answer; even: CHECK CONDITION)
//   byte 10    power goes off after this many commands (0: never)
//   byte 11    the chip type the controller reports (0: the one that matches its storage)
// Page counts are capped so that each run stays short: sector storage (64 KiB, refusing reads
// beyond its end) keeps the low byte and the lowest bit of the high byte, so a section may
// still be larger than the storage; the flash (16 KiB, wrapping around like a real part) gets at
// most 32 pages (8 KiB) per section, so both together may still wrap.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/silent_host.h"
#include "emulator/command_faults.h"
#include "emulator/emulated_transport.h"
#include "emulator/in_process_named_mutex.h"
#include "emulator/memory_state_store.h"
#include "emulator/reader_factory.h"
#include "emulator/storage_image.h"
#include "emulator/virtual_clock.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/one_reader_tree.h"
#include "image/firmware_image.h"
#include "image/parse_image.h"
#include "image/prepare_device_image.h"
#include "image/section_pages.h"
#include "image/version_text.h"
#include "image/write_image.h"
#include "procedures/procedures.h"
#include "res/carried_firmware.h"

namespace {

using namespace kq;

constexpr std::size_t kHeaderSize = 12;
constexpr uint32_t kSectorStorageBytes = 64 * 1024;
constexpr uint32_t kFlashBytes = 16 * 1024;
constexpr uint8_t kMaxFlashSectionPages = 32;
// Where the configuration block keeps the FW1 and FW2 page counts (big-endian).
constexpr std::size_t kPageCountOffsets[] = {10, 12};
constexpr uint8_t kFaultOpcodes[] = {0xD0, 0xE5, 0xE7, 0xE8};

struct Header {
  bool spiFlash;
  bool signature;
  bool noImageVersions;
  uint32_t flashRow;
  std::array<CommandFault, 2> faults;
  std::array<bool, 2> faultArmed;
  uint8_t powerCutAfter;
  uint8_t reportedChipType;
};

Header ReadHeader(const uint8_t* data) {
  Header header{};
  header.spiFlash = (data[0] & 0x01) != 0;
  header.signature = (data[0] & 0x02) != 0;
  header.noImageVersions = (data[0] & 0x04) != 0;
  header.flashRow = data[1] % kFlashPartCount;
  for (std::size_t i = 0; i < header.faults.size(); ++i) {
    const uint8_t* fault = data + 2 + 4 * i;
    header.faultArmed[i] = fault[0] != 0;
    header.faults[i].opcode = kFaultOpcodes[fault[0] % 4];
    header.faults[i].after = fault[1];
    header.faults[i].count = fault[2] % 16;
    header.faults[i].effect =
        (fault[3] & 1) != 0 ? FaultEffect::kNoAnswer : FaultEffect::kCheckCondition;
  }
  header.powerCutAfter = data[10];
  header.reportedChipType = data[11];
  return header;
}

uint32_t StorageBytes(const Header& header) {
  return header.spiFlash ? kFlashBytes : kSectorStorageBytes;
}

std::vector<uint8_t> StorageImage(const Header& header, std::span<const uint8_t> contents) {
  const std::size_t length = std::min<std::size_t>(contents.size(), StorageBytes(header));
  std::vector<uint8_t> image(contents.begin(), contents.begin() + length);
  if (image.size() < kBlockSize)
    image.resize(kBlockSize, 0xFF);
  if (header.signature) {
    image[0] = static_cast<uint8_t>(kConfigSignature & 0xFF);
    image[1] = static_cast<uint8_t>(kConfigSignature >> 8);
  }
  for (const std::size_t offset : kPageCountOffsets) {
    if (header.spiFlash) {
      image[offset] = 0;
      image[offset + 1] %= kMaxFlashSectionPages + 1;
    } else {
      image[offset] &= 0x01;
    }
  }
  return image;
}

std::unique_ptr<ReaderController> MakeReader(VirtualClock& clock, const Header& header) {
  if (!header.spiFlash) {
    const uint8_t chipType = header.reportedChipType != 0 ? header.reportedChipType : 2;
    return MakeSectorReader(clock, kSectorStorageBytes, chipType);
  }
  FlashReaderSetup setup;
  if (header.reportedChipType != 0)
    setup.chipType = header.reportedChipType;
  setup.row = header.flashRow;
  setup.sizeBytes = kFlashBytes;
  return MakeFlashReader(clock, setup);
}

// The carried image and its version texts, parsed once.
struct CarriedImage {
  FirmwareImage image;
  std::string fw1Version;
  std::string fw2Version;
};

const CarriedImage& Carried() {
  static const CarriedImage carried = [] {
    CarriedImage result;
    InitFirmwareImage(result.image);
    KQ_FUZZ_CHECK(ParseImage(result.image, CarriedFirmwareImage()));
    result.fw1Version = ExtractVersionText(result.image, kSectionFw1);
    result.fw2Version = ExtractVersionText(result.image, kSectionFw2);
    return result;
  }();
  return carried;
}

// What the reader's storage holds at [address, address + length): the flash wraps around at its
// end like a real part, sector storage holds 0xFF behind the image.
std::vector<uint8_t> StoredBytes(const Header& header, const std::vector<uint8_t>& image,
                                 uint64_t address, std::size_t length) {
  const uint64_t size = StorageBytes(header);
  std::vector<uint8_t> bytes(length, 0xFF);
  for (std::size_t i = 0; i < length; ++i) {
    const uint64_t at = header.spiFlash ? (address + i) % size : address + i;
    if (at < image.size())
      bytes[i] = image[at];
  }
  return bytes;
}

bool HoldsStored(std::span<const uint8_t> read, const Header& header,
                 const std::vector<uint8_t>& image, uint64_t address) {
  const std::vector<uint8_t> stored = StoredBytes(header, image, address, read.size());
  return std::equal(read.begin(), read.end(), stored.begin(), stored.end());
}

// A successful check leaves a device image that holds what the storage holds where the layout
// puts it, section buffers that match their page counts, and version texts no longer than the
// tool keeps. Sector commands address whole sectors, so with an odd FW1 page count the later
// reads start at the sector below their address: only aligned layouts are compared there.
void CheckDeviceImage(const ToolState& state, const Header& header,
                      const std::vector<uint8_t>& image) {
  const FirmwareImage& device = state.deviceImage;
  KQ_FUZZ_CHECK(state.deviceFw2Version.size() <= kFw2VersionLength);
  KQ_FUZZ_CHECK(state.deviceFw1Version.size() < kFw1TextWindow);
  KQ_FUZZ_CHECK(HasConfigSignature(device.config));
  KQ_FUZZ_CHECK(HoldsStored(device.config, header, image, 0));
  if (!SectionDeclared(device.config, kSectionFw1))
    return;
  const auto fw1 = static_cast<std::size_t>(DeclaredSectionLength(device.config, kSectionFw1));
  const bool hasFw2 = SectionDeclared(device.config, kSectionFw2);
  const auto fw2 =
      hasFw2 ? static_cast<std::size_t>(DeclaredSectionLength(device.config, kSectionFw2)) : 0;
  KQ_FUZZ_CHECK(device.fw1Data.size() == fw1);
  if (hasFw2)
    KQ_FUZZ_CHECK(device.fw2Data.size() == fw2);
  KQ_FUZZ_CHECK(HoldsStored(device.fw1Data, header, image, kBlockSize));
  if (!header.spiFlash && fw1 % kBlockSize != 0)
    return;
  if (hasFw2)
    KQ_FUZZ_CHECK(HoldsStored(device.fw2Data, header, image, kBlockSize + fw1));
  if (!header.spiFlash && fw2 % kBlockSize != 0)
    return;
  KQ_FUZZ_CHECK(HoldsStored(device.trailer, header, image, kBlockSize + fw1 + fw2));
}

void PrepareWriteImage(ToolState& state) {
  FirmwareImage program = state.programImage;
  FirmwareImage device = state.deviceImage;
  if (!PrepareDeviceImage(device, program, state.imageFw1Version, state.imageFw2Version))
    return;
  std::vector<uint8_t> buffer(WriteImageLength(program));
  KQ_FUZZ_CHECK(AssembleWriteImage(device, program, buffer));
  KQ_FUZZ_CHECK(std::equal(device.config.begin(), device.config.end(), buffer.begin()));
  KQ_FUZZ_CHECK(std::equal(device.trailer.begin(), device.trailer.end(),
                           buffer.end() - static_cast<std::ptrdiff_t>(kBlockSize)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kHeaderSize)
    return 0;
  const Header header = ReadHeader(data);
  const std::vector<uint8_t> storage =
      StorageImage(header, std::span(data + kHeaderSize, size - kHeaderSize));

  VirtualClock clock;
  EmulatedTransport transport(clock);
  ReaderController& reader =
      transport.AddReader(std::u16string(fuzz::kReaderDiskPath), MakeReader(clock, header));
  KQ_FUZZ_CHECK(LoadImage(reader, storage));
  for (std::size_t i = 0; i < header.faults.size(); ++i) {
    if (header.faultArmed[i])
      reader.AddCommandFault(header.faults[i]);
  }
  if (header.powerCutAfter != 0)
    reader.CutPowerAfterCommands(header.powerCutAfter);

  fuzz::OneReaderTree tree;
  InProcessNamedMutexFactory mutexes;
  SilentHost host;
  ToolState state;
  InitFirmwareImage(state.deviceImage);
  state.programImage = Carried().image;
  if (!header.noImageVersions) {
    state.imageFw1Version = Carried().fw1Version;
    state.imageFw2Version = Carried().fw2Version;
  }
  MemoryStateStore store;
  UpdateRecords records(store);
  ProcedureContext context{state, host, DiscoveryPorts{tree, mutexes, {transport, clock}},
                           &records};

  const ProcedureResult result = CheckDeviceProc(context);
  KQ_FUZZ_CHECK(state.busy.load() == 0);
  KQ_FUZZ_CHECK(state.devices.Empty());
  if (result != 0)
    return 0;
  CheckDeviceImage(state, header, storage);
  if (ReportVersion(context) == msg::kOldFirmware)
    PrepareWriteImage(state);
  return 0;
}
