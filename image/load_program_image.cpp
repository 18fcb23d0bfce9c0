#include "image/load_program_image.h"

#include "image/parse_image.h"
#include "image/version_text.h"

namespace kq {

bool LoadProgramImage(const Resources& resources, MessageBoxHost& messageBoxes,
                      FirmwareImage& programImage, std::string& imageFw1Version,
                      std::string& imageFw2Version) {
  // ParseImage leaves the record untouched when it fails, so the configuration block needs no
  // saving and restoring here.
  if (!ParseImage(programImage, resources.FirmwareImageBytes())) {
    messageBoxes.ShowMessageBox(kLoadImageFailedText, "", MessageBoxIcon::kNone);
    return false;
  }
  imageFw1Version.clear();
  imageFw2Version.clear();
  if (!programImage.fw1Data.empty()) {
    imageFw1Version = ExtractVersionText(programImage, kSectionFw1);
  }
  if (!programImage.fw2Data.empty()) {
    imageFw2Version = ExtractVersionText(programImage, kSectionFw2);
  }
  return true;
}

}  // namespace kq
