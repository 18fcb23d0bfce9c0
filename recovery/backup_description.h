#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "recovery/reader_identity.h"

namespace kq {

// What the tool writes beside each backup file ("<name>.bin" and "<name>.meta"): whose storage the
// file holds, what was in it, and a checksum of its bytes, so that a backup is listed without
// reading it whole and a damaged one is never written back unnoticed.
struct BackupDescription {
  std::string file;     // the backup file's name in its folder
  std::string created;  // UTC, ISO 8601
  uint64_t length = 0;
  std::string sha256;          // of the whole file, hex
  std::string sectionsSha256;  // of its FW1 and FW2 bytes together, hex: the code it holds
  // Whose it is: the serial number its configuration block gives, where the reader was plugged
  // in, and what its controller and flash answered.
  std::string serial;
  std::string place;
  ReaderHardware hardware;
  std::string fw1Version;
  std::string fw2Version;
  // The first backup ever taken of that reader: kept for good beside the last few.
  bool first = false;

  bool operator==(const BackupDescription&) const = default;
};

std::string FormatBackupDescription(const BackupDescription& description);

struct ParsedBackupDescription {
  std::optional<BackupDescription> description;
  std::string problem;
};
// Anything but a whole, unchanged description is refused.
ParsedBackupDescription ParseBackupDescription(std::string_view text);

// The reader a backup belongs to, for keeping backups per reader: the serial number, the place
// and the flash's identity together (readers that share a serial number keep theirs apart).
std::string BackupReaderKey(const BackupDescription& description);

}  // namespace kq
