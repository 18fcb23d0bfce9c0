#include "vm/gadget/card_reader_disk.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kq::gadget {
namespace {

constexpr uint8_t kGood = 0x00;
constexpr uint8_t kCheckCondition = 0x02;

enum Opcode : uint8_t {
  kTestUnitReady = 0x00,
  kRequestSense = 0x03,
  kInquiry = 0x12,
  kModeSense6 = 0x1A,
  kStartStopUnit = 0x1B,
  kPreventAllowMediumRemoval = 0x1E,
  kReadCapacity10 = 0x25,
  kRead10 = 0x28,
  kWrite10 = 0x2A,
  kSynchronizeCache10 = 0x35,
  kModeSense10 = 0x5A,
};

constexpr uint8_t kAllPages = 0x3F;
constexpr uint8_t kWriteProtectFlag = 0x80;

uint32_t BigEndian(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (uint8_t byte : bytes)
    value = value << 8 | byte;
  return value;
}

void PutBigEndian32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A text field of an INQUIRY answer: space-padded, cut to its width.
void PutText(uint8_t* at, std::size_t width, const std::string& text) {
  std::fill_n(at, width, ' ');
  std::copy_n(text.begin(), std::min(width, text.size()), at);
}

}  // namespace

CardReaderDisk::CardReaderDisk(uint32_t cardBlocks, std::string vendor, std::string product)
    : cardBlocks_(cardBlocks), vendor_(std::move(vendor)), product_(std::move(product)) {}

DiskAnswer CardReaderDisk::Execute(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
  if (cdb.empty())
    return Fail(kInvalidOpcode);
  if (cdb[0] != kRequestSense)
    sense_ = kNoSense;
  switch (cdb[0]) {
    case kInquiry:
      return Inquiry(cdb, data);
    case kRequestSense:
      return RequestSense(cdb, data);
    case kTestUnitReady:
      return cardBlocks_ == 0 ? Fail(kMediumNotPresent) : Good();
    case kReadCapacity10:
      return ReadCapacity(data);
    case kModeSense6:
    case kModeSense10:
      return ModeSense(cdb, data);
    case kRead10:
      return Read10(cdb, data);
    case kWrite10:
      return Fail(cardBlocks_ == 0 ? kMediumNotPresent : kWriteProtected);
    case kPreventAllowMediumRemoval:
    case kStartStopUnit:
    case kSynchronizeCache10:
      return Good();
    default:
      return Fail(kInvalidOpcode);
  }
}

DiskAnswer CardReaderDisk::Fail(SenseCode sense) {
  sense_ = sense;
  return {kCheckCondition, 0};
}

DiskAnswer CardReaderDisk::Reply(std::span<const uint8_t> bytes, uint32_t allocation,
                                 std::span<uint8_t> data) {
  const std::size_t length = std::min({bytes.size(), std::size_t{allocation}, data.size()});
  std::copy_n(bytes.begin(), length, data.begin());
  return {kGood, static_cast<uint32_t>(length)};
}

// A removable direct-access device of the SCSI-2 era, as card readers report themselves; the
// vital product data pages are not offered.
DiskAnswer CardReaderDisk::Inquiry(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
  if (cdb.size() < 6)
    return Fail(kInvalidFieldInCdb);
  const bool vitalProductData = (cdb[1] & 0x01) != 0;
  if (vitalProductData || cdb[2] != 0)
    return Fail(kInvalidFieldInCdb);
  std::array<uint8_t, 36> answer{};
  answer[0] = 0x00;  // direct-access block device
  answer[1] = 0x80;  // removable medium
  answer[2] = 0x02;
  answer[3] = 0x02;
  answer[4] = static_cast<uint8_t>(answer.size() - 5);
  PutText(&answer[8], 8, vendor_);
  PutText(&answer[16], 16, product_);
  PutText(&answer[32], 4, "1.00");
  return Reply(answer, BigEndian(cdb.subspan(3, 2)), data);
}

DiskAnswer CardReaderDisk::RequestSense(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
  if (cdb.size() < 6)
    return Fail(kInvalidFieldInCdb);
  std::array<uint8_t, 18> answer{};
  answer[0] = 0x70;  // current error, fixed format
  answer[2] = sense_.key;
  answer[7] = static_cast<uint8_t>(answer.size() - 8);
  answer[12] = sense_.asc;
  answer[13] = sense_.ascq;
  sense_ = kNoSense;
  return Reply(answer, cdb[4], data);
}

DiskAnswer CardReaderDisk::ReadCapacity(std::span<uint8_t> data) {
  if (cardBlocks_ == 0)
    return Fail(kMediumNotPresent);
  std::array<uint8_t, 8> answer{};
  PutBigEndian32(&answer[0], cardBlocks_ - 1);
  PutBigEndian32(&answer[4], kCardBlockSize);
  return Reply(answer, static_cast<uint32_t>(answer.size()), data);
}

// Only the header: the card is write-protected, and the reader keeps no mode pages.
DiskAnswer CardReaderDisk::ModeSense(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
  const bool ten = cdb[0] == kModeSense10;
  if (cdb.size() < (ten ? 10u : 6u))
    return Fail(kInvalidFieldInCdb);
  const uint8_t page = cdb[2] & 0x3F;
  if (page != kAllPages && page != 0)
    return Fail(kInvalidFieldInCdb);
  if (ten) {
    std::array<uint8_t, 8> header{};
    header[1] = static_cast<uint8_t>(header.size() - 2);
    header[3] = kWriteProtectFlag;
    return Reply(header, BigEndian(cdb.subspan(7, 2)), data);
  }
  std::array<uint8_t, 4> header{};
  header[0] = static_cast<uint8_t>(header.size() - 1);
  header[2] = kWriteProtectFlag;
  return Reply(header, cdb[4], data);
}

DiskAnswer CardReaderDisk::Read10(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
  if (cardBlocks_ == 0)
    return Fail(kMediumNotPresent);
  if (cdb.size() < 10)
    return Fail(kInvalidFieldInCdb);
  const uint64_t first = BigEndian(cdb.subspan(2, 4));
  const uint64_t count = BigEndian(cdb.subspan(7, 2));
  if (first + count > cardBlocks_)
    return Fail(kLbaOutOfRange);
  // The card holds zeros throughout.
  const std::size_t length = std::min<std::size_t>(count * kCardBlockSize, data.size());
  std::fill_n(data.begin(), length, 0);
  return {kGood, static_cast<uint32_t>(length)};
}

}  // namespace kq::gadget
