#include <cstdio>
#include <string>

#include "image/firmware_image.h"
#include "image/load_program_image.h"
#include "res/embedded_resources.h"

namespace {

class StderrMessageBoxes : public kq::MessageBoxHost {
 public:
  void ShowMessageBox(std::string_view text, std::string_view, kq::MessageBoxIcon) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
};

}  // namespace

int main() {
  kq::EmbeddedResources resources;
  StderrMessageBoxes boxes;
  kq::FirmwareImage image;
  kq::InitFirmwareImage(image);
  std::string fw1;
  std::string fw2;
  if (!kq::LoadProgramImage(resources, boxes, image, fw1, fw2)) return 1;
  std::printf("carried image: %zu bytes (FW1 %d bytes, FW2 %d bytes)\n",
              resources.FirmwareImageBytes().size(), image.fw1Length, image.fw2Length);
  std::printf("FW1 version: %s\nFW2 version: %s\n", fw1.c_str(), fw2.c_str());
  return 0;
}
