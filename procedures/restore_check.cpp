#include "procedures/restore_check.h"

#include <algorithm>

#include "image/config_checksum.h"
#include "image/config_identity.h"
#include "image/parse_image.h"
#include "image/stored_image.h"
#include "image/version_text.h"
#include "ports/device_text.h"
#include "recovery/sha256.h"

namespace kq {
namespace {}  // namespace

RestoreImage ReadRestoreImage(std::span<const uint8_t> bytes) {
  RestoreImage image;
  if (std::string problem = StoredImageProblem(bytes); !problem.empty()) {
    image.problem = std::move(problem);
    return image;
  }
  FirmwareImage parsed;
  InitFirmwareImage(parsed);
  if (!ParseImage(parsed, bytes)) {
    image.problem = "its sections cannot be read";
    return image;
  }
  const auto serial = SerialNumberOf(parsed.config);
  if (!serial) {
    image.problem = "its configuration block's string descriptors are broken";
    return image;
  }
  image.serial = Utf16ToUtf8(*serial);
  if (!TrailerConfirms(parsed.config, parsed.trailer)) {
    image.problem = "its trailer's checksum does not match its configuration block";
    return image;
  }
  image.fw1Version = ExtractVersionText(parsed, kSectionFw1);
  image.fw2Version = ExtractVersionText(parsed, kSectionFw2);
  if (image.fw1Version.empty() || image.fw2Version.empty()) {
    image.problem = "its code lacks the identification texts of FW1 and FW2";
    return image;
  }
  image.sectionsSha256 = Sha256Hex(bytes.subspan(kBlockSize, bytes.size() - 2 * kBlockSize));
  return image;
}

void CheckRestoreCode(RestoreImage& image, const FirmwareImage& carried,
                      const BackupStore& backups) {
  if (!image.problem.empty())
    return;
  std::vector<uint8_t> carriedCode(carried.fw1Data.begin(), carried.fw1Data.end());
  carriedCode.insert(carriedCode.end(), carried.fw2Data.begin(), carried.fw2Data.end());
  image.carriedCode = Sha256Hex(carriedCode) == image.sectionsSha256;
  if (!image.carriedCode && !backups.HoldsSections(image.sectionsSha256)) {
    image.problem =
        "its code is neither the firmware this tool carries nor that of a backup this tool took: "
        "it may be damaged";
  }
}

std::string BackupProblem(const BackupStore& backups, const std::string& path) {
  const std::optional<BackupRecord> backup = backups.Find(path);
  if (!backup)
    return {};
  if (!backup->problem.empty())
    return "it is a backup whose checksum cannot be checked: " + backup->problem;
  switch (backups.Check(*backup)) {
    case BackupIntegrity::kDamaged:
      return "it is a backup whose bytes are no longer those its description names: it is damaged";
    case BackupIntegrity::kUnreadable:
      return "it is a backup that cannot be read to its end";
    case BackupIntegrity::kIntact:
    case BackupIntegrity::kUnchecked:
      break;
  }
  return {};
}

}  // namespace kq
