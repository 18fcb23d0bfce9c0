// Fuzzes the emulator file that `--emulate FILE` reads: the JSON text is parsed into a setup,
// and a setup that passes is built into an emulated computer whose readers discovery then
// enumerates.
//
// Input: the JSON text, optionally followed by a zero byte and the bytes of a file. Every image
// file the setup names is replaced by that file, and so is the persist file of the first reader
// (the other readers' persist files do not exist), all inside a temporary directory that is
// also the base of relative paths: the run never writes a file it did not make. A reader
// "from" image.bin reads that file as its report.
// Nothing is ever saved back. Setups whose storage adds up to more than kMaxStorageBytes are
// parsed but not built, to keep each run short.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "discovery/device_list.h"
#include "discovery/enumerate_devices.h"
#include "emulator/emulated_storage_size.h"
#include "emulator/emulated_system.h"
#include "emulator/emulator_file.h"
#include "emulator/emulator_setup_check.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace kq;

constexpr uint64_t kMaxStorageBytes = 8 * 1024 * 1024;

const fs::path& WorkDirectory() {
  return fuzz::ScratchDirectory("emulator");
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Paths in a setup that passed are the file's own (absolute) or joined to the base directory.
void CheckParsedSetup(const EmulatorSetup& setup, const std::string& base) {
  KQ_FUZZ_CHECK(CheckEmulatorSetup(setup).empty());
  KQ_FUZZ_CHECK(setup.readers.size() <= kMaxEmulatedReaders);
  for (const EmulatedReaderSetup& reader : setup.readers) {
    KQ_FUZZ_CHECK(reader.faults.size() <= kMaxFaultsPerReader);
    if (reader.persist)
      KQ_FUZZ_CHECK(fs::path(*reader.persist).is_absolute() || reader.persist->starts_with(base));
    if (reader.firmware.kind == FirmwareChoice::Kind::kImageFile)
      KQ_FUZZ_CHECK(!reader.firmware.imageFile.empty());
  }
}

// The setup with every file it names replaced by ones in the work directory; false when its
// storage is too large to build quickly.
bool ConfineFiles(EmulatorSetup& setup, const fs::path& directory) {
  uint64_t storage = 0;
  for (std::size_t index = 0; index < setup.readers.size(); ++index) {
    EmulatedReaderSetup& reader = setup.readers[index];
    if (HasStorage(reader.chipType))
      storage += EmulatedStorageBytes(reader);
    if (reader.firmware.kind == FirmwareChoice::Kind::kImageFile)
      reader.firmware.imageFile = (directory / "image.bin").string();
    if (reader.persist)
      reader.persist = (directory / ("persist" + std::to_string(index) + ".bin")).string();
  }
  return storage <= kMaxStorageBytes;
}

void BuildAndEnumerate(const EmulatorSetup& setup) {
  EmulatedSystemResult built = EmulatedSystem::Create(setup);
  KQ_FUZZ_CHECK((built.system != nullptr) == built.error.empty());
  if (!built.system)
    return;
  KQ_FUZZ_CHECK(built.system->readerCount() == setup.readers.size());
  DeviceList list;
  EnumerateDevices(built.system->ports(), list);
  KQ_FUZZ_CHECK(list.count >= 0 && static_cast<std::size_t>(list.count) <= setup.readers.size());
  FreeDeviceList(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view text = input.substr(0, split);
  const std::string_view file =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  const fs::path& directory = WorkDirectory();
  const std::string base = directory.string();
  // Written first: a reader's "from" reads its report while the file is parsed.
  WriteFile(directory / "image.bin", file);
  WriteFile(directory / "persist0.bin", file);
  EmulatorFileResult result = ParseEmulatorFile(text, base);
  if (!result.ok()) {
    KQ_FUZZ_CHECK(result.error.find('\n') == std::string::npos);
    return 0;
  }
  CheckParsedSetup(result.setup, base);
  if (!ConfineFiles(result.setup, directory))
    return 0;

  BuildAndEnumerate(result.setup);
  return 0;
}
