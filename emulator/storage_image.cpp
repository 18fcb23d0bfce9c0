#include "emulator/storage_image.h"

#include <algorithm>

namespace kq {

namespace {

bool Fill(std::span<uint8_t> storage, std::span<const uint8_t> image) {
  if (image.size() > storage.size())
    return false;
  const auto end = std::copy(image.begin(), image.end(), storage.begin());
  std::fill(end, storage.end(), 0xFF);
  return true;
}

}  // namespace

bool LoadImage(SpiFlash& flash, std::span<const uint8_t> image) {
  return Fill(flash.MutableContents(), image);
}

bool LoadImage(SectorStorage& storage, std::span<const uint8_t> image) {
  return Fill(storage.MutableContents(), image);
}

bool LoadImage(ReaderController& reader, std::span<const uint8_t> image) {
  if (reader.Flash() != nullptr)
    return LoadImage(*reader.Flash(), image);
  if (reader.Sectors() != nullptr)
    return LoadImage(*reader.Sectors(), image);
  return false;
}

std::vector<uint8_t> ReadWholeStorage(const ReaderController& reader) {
  std::span<const uint8_t> contents;
  if (reader.Flash() != nullptr)
    contents = reader.Flash()->Contents();
  if (reader.Sectors() != nullptr)
    contents = reader.Sectors()->Contents();
  return {contents.begin(), contents.end()};
}

}  // namespace kq
