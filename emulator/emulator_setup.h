#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kq {

// What a reader's storage holds when it is first plugged in.
struct FirmwareChoice {
  enum class Kind : uint8_t {
    kOld,        // the carried sections with the FW2 build 201712070001: the tool offers the update
    kCurrent,    // the carried sections as they are
    kBlank,      // erased storage, all 0xFF
    kImageFile,  // the sections of an image file (configuration block, FW1, FW2, optional trailer)
  };
  Kind kind = Kind::kOld;
  std::string imageFile;  // kImageFile only

  static FirmwareChoice Old() { return {Kind::kOld, {}}; }
  static FirmwareChoice Current() { return {Kind::kCurrent, {}}; }
  static FirmwareChoice Blank() { return {Kind::kBlank, {}}; }
  static FirmwareChoice ImageFile(std::string path) { return {Kind::kImageFile, std::move(path)}; }
};

// A command with this opcode fails `count` times after `after` successful ones: the reader
// refuses it (CHECK CONDITION), the power is cut as it arrives, before it reaches the storage, the
// power is cut while the reader carries it out (leaving the flash operation in progress half
// done, as `seed` decides), or the reader does not answer it. A stop fault holds the tool as the
// command arrives (the stop action) and then lets the command go on.
struct FaultSetup {
  enum class Effect : uint8_t { kCheckCondition, kPowerCut, kNoAnswer, kPowerCutInside, kStop };
  uint8_t opcode = 0;
  uint64_t after = 0;
  uint32_t count = 1;
  Effect effect = Effect::kCheckCondition;
  // When not empty, only commands with exactly this command block count: where a reader rebuilt
  // from a recording failed.
  std::vector<uint8_t> cdb{};
  uint64_t seed = 0;
};

// How the reader hangs below its USB device node.
enum class Attachment : uint8_t {
  kSimple,     // the disk node right below the USB node
  kComposite,  // the disk node below the USB node's first child (an interface node)
  kTwoSlots,   // two disk nodes below the USB node, both answered by the one controller
};

// The storage of a reader whose setup and flash row give no size.
inline constexpr uint32_t kDefaultEmulatedStorageBytes = 1024 * 1024;
inline constexpr uint32_t kMinEmulatedFlashBytes = 64 * 1024;
inline constexpr uint32_t kMaxEmulatedStorageBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxEmulatedReaders = 16;
inline constexpr int kMaxOtherUsbDevices = 64;
inline constexpr std::size_t kMaxFaultsPerReader = 64;

struct EmulatedReaderSetup {
  uint8_t chipType = 1;
  // Chip type 1: the part table row of the flash, and per identification opcode the bytes it
  // answers instead of the row's own (nothing = the flash does not answer that opcode).
  uint32_t flashRow = 61;
  std::map<uint8_t, std::optional<std::vector<uint8_t>>> idOverrides;
  // The flash (chip type 1) or the sector storage (chip type 2). Not given: see
  // EmulatedStorageBytes (the flash row's size, or kDefaultEmulatedStorageBytes).
  std::optional<uint32_t> sizeBytes{};
  FirmwareChoice firmware;
  std::string serial = "QUINTRELMP000000001";
  // A file that keeps the whole storage between runs; used instead of `firmware` when it exists.
  std::optional<std::string> persist;
  std::vector<FaultSetup> faults;
  Attachment attachment = Attachment::kSimple;
  // A reader rebuilt from a recording: its storage from address 0 as the reads saw it (used
  // instead of `firmware`; erased behind it), and its controller's identify answer.
  std::optional<std::vector<uint8_t>> recordedStorage{};
  std::optional<std::array<uint8_t, 20>> identifyReply{};
};

// How the emulated computer names its devices: as Windows does (instance IDs such as
// USB\VID_E61D&PID_4806\..., disk interface paths \\?\usbstor#...), or as Linux does (sysfs
// device paths such as .../usb1/1-2, generic SCSI nodes /dev/sg1).
enum class DeviceNaming : uint8_t { kWindows, kLinux };

// The naming of the platform the tool is built for.
constexpr DeviceNaming NativeDeviceNaming() {
#ifdef _WIN32
  return DeviceNaming::kWindows;
#else
  return DeviceNaming::kLinux;
#endif
}

struct EmulatorSetup {
  std::vector<EmulatedReaderSetup> readers;
  int otherUsbDevices = 0;  // USB devices that are not card readers
  DeviceNaming naming = DeviceNaming::kWindows;
  // Commands take as long in real time as on a real reader ("pace": "device"), instead of
  // passing on the emulator's own clock at once.
  bool pacedAtDeviceSpeed = false;
};

}  // namespace kq
