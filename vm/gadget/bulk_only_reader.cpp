#include "vm/gadget/bulk_only_reader.h"

#include <algorithm>

#include "device/vendor_commands.h"
#include "ports/scsi_command.h"

namespace kq::gadget {
namespace {

constexpr std::size_t kSpiOpcodeAt = 8;
constexpr uint8_t kBusyBit = 0x01;

DataDirection DirectionOf(const CommandBlockWrapper& wrapper) {
  if (wrapper.dataLength == 0)
    return DataDirection::kNone;
  return wrapper.dataIn ? DataDirection::kIn : DataDirection::kOut;
}

CswStatus StatusWrapperCode(uint8_t scsiStatus) {
  return scsiStatus == kScsiStatusGood ? CswStatus::kPassed : CswStatus::kFailed;
}

}  // namespace

BulkOnlyReader::BulkOnlyReader(ReaderController& controller, CardReaderDisk& disk)
    : controller_(controller),
      disk_(disk),
      monitor_(controller.Flash() != nullptr ? &controller.Flash()->Part() : nullptr) {}

CommandReply BulkOnlyReader::Execute(const CommandBlockWrapper& wrapper,
                                     std::span<const uint8_t> dataOut, double realNowMs) {
  if (IsVendorOpcode(wrapper.cdb[0]))
    return ExecuteVendor(wrapper, dataOut, realNowMs);
  return ExecuteStandard(wrapper);
}

CommandReply BulkOnlyReader::ExecuteVendor(const CommandBlockWrapper& wrapper,
                                           std::span<const uint8_t> dataOut, double realNowMs) {
  ++vendorCommands_;
  controller_.Clock().Advance(pause_.PauseBefore(realNowMs));

  CommandReply reply;
  std::vector<uint8_t> outCopy(dataOut.begin(), dataOut.end());
  ScsiCommand command;
  command.cdb = wrapper.Cdb();
  command.direction = DirectionOf(wrapper);
  if (command.direction == DataDirection::kIn) {
    reply.dataIn.assign(wrapper.dataLength, 0);
    command.data = reply.dataIn;
  } else {
    outCopy.resize(command.direction == DataDirection::kOut ? wrapper.dataLength : 0, 0);
    command.data = outCopy;
  }

  const uint32_t restartsBefore = controller_.RestartCount();
  const std::optional<uint8_t> status = controller_.Execute(command);
  monitor_.Observe(command.cdb, reply.dataIn, status);
  pause_.After(IsBusyStatusRead(command.cdb, reply.dataIn, status), realNowMs);
  if (!status) {
    reply.dataIn.clear();  // a reader that stopped answering sends nothing at all
    return reply;
  }
  if (*status != kScsiStatusGood)
    disk_.SetSense(kInvalidFieldInCdb);
  // A refused data-in command still fills the data phase (with what the buffer holds) so that
  // the host reaches the status, which tells it that the command failed.
  const uint32_t residue = *status == kScsiStatusGood ? 0 : wrapper.dataLength;
  reply.status = FormatCommandStatusWrapper(wrapper.tag, residue, StatusWrapperCode(*status));
  reply.restart = controller_.RestartCount() != restartsBefore;
  return reply;
}

CommandReply BulkOnlyReader::ExecuteStandard(const CommandBlockWrapper& wrapper) {
  CommandReply reply;
  std::span<uint8_t> data;
  if (wrapper.dataIn) {
    reply.dataIn.assign(wrapper.dataLength, 0);
    data = reply.dataIn;
  }
  const DiskAnswer answer = disk_.Execute(wrapper.Cdb(), data);
  // What the host wanted moved but the command did not use: the unread part of a data-in buffer,
  // or data-out that the reader took and dropped.
  const uint32_t used = wrapper.dataIn ? answer.dataLength : 0;
  const uint32_t residue = wrapper.dataLength - std::min(wrapper.dataLength, used);
  reply.status = FormatCommandStatusWrapper(wrapper.tag, residue, StatusWrapperCode(answer.status));
  return reply;
}

bool BulkOnlyReader::IsBusyStatusRead(std::span<const uint8_t> cdb, std::span<const uint8_t> dataIn,
                                      std::optional<uint8_t> status) const {
  const SpiFlash* flash = controller_.Flash();
  if (flash == nullptr || !status || *status != kScsiStatusGood || dataIn.empty())
    return false;
  if (cdb.size() <= kSpiOpcodeAt || cdb[0] != kOpSpiCommandIn)
    return false;
  const uint32_t readStatus = flash->Part()[kSlotReadStatus].opcode;
  return cdb[kSpiOpcodeAt] == static_cast<uint8_t>(readStatus) && (dataIn[0] & kBusyBit) != 0;
}

}  // namespace kq::gadget
