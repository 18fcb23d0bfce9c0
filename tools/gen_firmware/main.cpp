// kq_gen_firmware: writes the firmware image that the tool carries.
//
//   kq_gen_firmware [--fw1-version V] [--fw2-version V] (--cpp FILE | --bin FILE)...
//
// --cpp writes a source file that embeds the image, --bin the image itself. A version V is the
// 12-character text the section's identification text yields (default 201805010001); a
// different one gives an image for trying the tool's decisions, e.g. an old FW2 201712070001.

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/gen_firmware/carried_image_builder.h"
#include "tools/gen_firmware/embedded_source_writer.h"

namespace {

struct Options {
  kq::tools::CarriedImageVersions versions;
  std::vector<std::string> cppFiles;
  std::vector<std::string> binFiles;
};

int Usage() {
  std::cerr << "usage: kq_gen_firmware [--fw1-version V] [--fw2-version V] "
               "(--cpp FILE | --bin FILE)...\n";
  return 2;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc)
      return false;
    const std::string value = argv[++i];
    if (name == "--cpp") {
      options.cppFiles.push_back(value);
    } else if (name == "--bin") {
      options.binFiles.push_back(value);
    } else if (name == "--fw1-version" && kq::tools::IsCarriedImageVersion(value)) {
      options.versions.fw1 = value;
    } else if (name == "--fw2-version" && kq::tools::IsCarriedImageVersion(value)) {
      options.versions.fw2 = value;
    } else {
      return false;
    }
  }
  return !options.cppFiles.empty() || !options.binFiles.empty();
}

bool WriteFile(const std::string& path, bool asSource, const std::vector<uint8_t>& image) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (asSource) {
    kq::tools::WriteEmbeddedSource(out, image);
  } else {
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
  }
  out.close();
  if (!out)
    std::cerr << "kq_gen_firmware: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options))
    return Usage();
  const std::vector<uint8_t> image = kq::tools::BuildCarriedImage(options.versions);
  bool written = true;
  for (const auto& path : options.cppFiles)
    written = WriteFile(path, true, image) && written;
  for (const auto& path : options.binFiles)
    written = WriteFile(path, false, image) && written;
  return written ? 0 : 1;
}
