/*
 * Packs the four build-time version numbers into the two 32-bit file-version words, each word
 * holding two numbers with the first in the high half.
 */
#include "platform/qt/build_version_source.h"

namespace kq {

std::optional<FileVersion> BuildVersionSource::ReadFileVersion() const {
  constexpr uint32_t kMajor = KQ_VERSION_MAJOR;
  constexpr uint32_t kMinor = KQ_VERSION_MINOR;
  constexpr uint32_t kPatch = KQ_VERSION_PATCH;
  constexpr uint32_t kTweak = KQ_VERSION_TWEAK;
  static_assert(kMajor <= 0xFFFF && kMinor <= 0xFFFF && kPatch <= 0xFFFF && kTweak <= 0xFFFF,
                "each part of a file version is a 16-bit number");
  return FileVersion{(kMajor << 16) | kMinor, (kPatch << 16) | kTweak};
}

}  // namespace kq
