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

// Whether its code is known: the carried firmware's, or the code of a backup this tool took of a
// reader (code that is neither may be damaged). A problem is put into `image.problem`. Whether
// the image fits the reader, and whose identity it carries, the write gate decides.
void CheckRestoreCode(RestoreImage& image, const FirmwareImage& carried,
                      const BackupStore& backups);

// Why a file kept as a backup may not be written back: its description is damaged, or its bytes
// are not those the description's checksum names. Empty for a backup that is whole, and for a
// file that is not one of the tool's backups.
std::string BackupProblem(const BackupStore& backups, const std::string& path);

}  // namespace kq
