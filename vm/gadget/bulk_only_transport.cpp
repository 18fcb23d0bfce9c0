#include "vm/gadget/bulk_only_transport.h"

#include <algorithm>

namespace kq::gadget {
namespace {

uint32_t ReadLittleEndian32(std::span<const uint8_t> bytes, std::size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

void WriteLittleEndian32(std::span<uint8_t> bytes, std::size_t at, uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

constexpr uint8_t kDirectionInFlag = 0x80;
constexpr uint8_t kLunMask = 0x0F;
constexpr uint8_t kCdbLengthMask = 0x1F;

}  // namespace

std::optional<CommandBlockWrapper> ParseCommandBlockWrapper(std::span<const uint8_t> bytes) {
  if (bytes.size() != kCbwLength || ReadLittleEndian32(bytes, 0) != kCbwSignature)
    return std::nullopt;
  const uint8_t flags = bytes[12];
  const uint8_t lunByte = bytes[13];
  const uint8_t lengthByte = bytes[14];
  if ((flags & ~kDirectionInFlag) != 0 || (lunByte & ~kLunMask) != 0 ||
      (lengthByte & ~kCdbLengthMask) != 0) {
    return std::nullopt;
  }
  if (lengthByte == 0 || lengthByte > kMaxCdbLength)
    return std::nullopt;

  CommandBlockWrapper wrapper;
  wrapper.tag = ReadLittleEndian32(bytes, 4);
  wrapper.dataLength = ReadLittleEndian32(bytes, 8);
  wrapper.dataIn = (flags & kDirectionInFlag) != 0;
  wrapper.lun = lunByte;
  wrapper.cdbLength = lengthByte;
  std::copy_n(bytes.begin() + 15, lengthByte, wrapper.cdb.begin());
  return wrapper;
}

std::array<uint8_t, kCswLength> FormatCommandStatusWrapper(uint32_t tag, uint32_t residue,
                                                           CswStatus status) {
  std::array<uint8_t, kCswLength> bytes{};
  WriteLittleEndian32(bytes, 0, kCswSignature);
  WriteLittleEndian32(bytes, 4, tag);
  WriteLittleEndian32(bytes, 8, residue);
  bytes[12] = static_cast<uint8_t>(status);
  return bytes;
}

}  // namespace kq::gadget
