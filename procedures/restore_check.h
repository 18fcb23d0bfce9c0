#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "image/firmware_image.h"
#include "recovery/backup_store.h"

namespace kq {

// What a file the user wants written back to a reader holds, and why it may not be written.
struct RestoreImage {
  std::string problem;  // empty when the file may be written
  std::string serial;   // the serial number its configuration block gives
  std::string fw1Version;
  std::string fw2Version;
  std::string sectionsSha256;
  bool carriedCode = false;  // its code is the firmware this tool carries
};

// Everything a check demands of a reader's own storage, of the file: the signature, the exact
// layout its configuration block declares, whole string descriptors, the trailer's checksum of
// the block, and both sections' identification texts with their versions.
RestoreImage ReadRestoreImage(std::span<const uint8_t> bytes);

// What the reader demands besides: the file fits its storage (`storageBytes`, 0 when not known;
// never beyond what three address bytes reach), and its code is known: the carried firmware's,
// or the code of a backup this tool took of a reader. A problem is put into `image.problem`.
void CheckRestoreFits(RestoreImage& image, std::size_t length, uint64_t storageBytes,
                      const FirmwareImage& carried, const BackupStore& backups);

}  // namespace kq
