#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "emulator/emulator_setup.h"

namespace kq {

// The emulator file is untrusted input: a larger one is refused unread.
inline constexpr std::size_t kMaxEmulatorFileBytes = 1024 * 1024;

struct EmulatorFileResult {
  EmulatorSetup setup;
  // One line naming the key path and what is wrong with it, e.g.
  // "readers[0].chipType: must be an integer from 0 to 255"; empty on success.
  std::string error;
  bool ok() const { return error.empty(); }
};

// Reads the JSON description of emulated hardware that `--emulate FILE` names:
//
//   { "readers": [ { "chipType": 1,
//                    "flash": { "row": 61, "ids": { "9F": "ef4018" }, "sizeBytes": 1048576 },
//                    "firmware": "old", "serial": "QUINTRELMP000000042",
//                    "persist": "reader0.bin",
//                    "faults": [ { "opcode": "e8", "after": 100, "count": 3,
//                                  "effect": "check-condition" },
//                                { "opcode": "e7", "after": 20, "effect": "power-cut-inside",
//                                  "seed": 7 } ],
//                    "attachment": "simple" } ],
//     "otherUsbDevices": 1, "pace": "virtual" }
//
// Every key is optional and takes the default of EmulatedReaderSetup; a key the file does not
// know is an error, so that a misspelt one is not silently ignored. Relative paths (firmware
// image, persist file) are taken from the file's directory. Whether the firmware image and the
// persist file can be read is for EmulatedSystem::Create to find out.
//
// flash.sizeBytes: without it, a flash is as large as its row says (at most 16 MiB; 1 MiB for a
// row that does not say), sector storage 1 MiB.
// persist: the storage byte for byte; an SPI flash's status bits go to "<persist>.status".
// faults[].effect: "check-condition" (the reader refuses the command, the default), "power-cut"
// (the power goes as the command arrives), "power-cut-inside" (the power goes while the reader
// carries the command out: the flash operation it finds running, or else the one it starts, is
// left half done, as the optional "seed", 0 to 4294967295, decides) or "stop" (the tool stops as
// the command arrives, and the command goes on once the tool is continued).
EmulatorFileResult LoadEmulatorFile(const std::string& path);

// The same for the text of such a file; relative paths are joined to baseDirectory (left as they
// are when it is empty).
EmulatorFileResult ParseEmulatorFile(std::string_view text, const std::string& baseDirectory);

}  // namespace kq
