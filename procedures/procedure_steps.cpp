#include "procedures/procedure_steps.h"

#include "image/prepare_device_image.h"
#include "image/write_image.h"

namespace kq {

bool EnumerateAgain(ProcedureContext& context) {
  DeviceList& devices = context.state.devices;
  if (!devices.Empty())
    FreeDeviceList(devices);
  const bool found = EnumerateDevices(context.ports, devices);
  return found && devices.count >= 1 && devices.records != nullptr;
}

MessageId ReaderBusyFailure(ProcedureContext& context, const DeviceRecord& reader) {
  const bool journaled =
      context.records != nullptr && context.records->journals().AnyNames(IdentityOf(reader));
  return journaled ? msg::kReaderBeingUpdated : msg::kReaderInUse;
}

bool IsBusyFailure(MessageId failure) {
  return failure == msg::kReaderBeingUpdated || failure == msg::kReaderInUse;
}

std::optional<std::vector<uint8_t>> UpdateImageFor(ToolState& state, const ConfigBlock& config,
                                                   const TrailerBlock& trailer) {
  state.deviceImage.config = config;
  state.deviceImage.trailer = trailer;
  if (!PrepareDeviceImage(state.deviceImage, state.programImage, state.imageFw1Version,
                          state.imageFw2Version)) {
    return std::nullopt;
  }
  std::vector<uint8_t> image(WriteImageLength(state.programImage), 0xFF);
  if (!AssembleWriteImage(state.deviceImage, state.programImage, image))
    return std::nullopt;
  return image;
}

std::string MessageText(ProcedureContext& context, MessageId id) {
  return context.host.LoadString(id).value_or(std::string());
}

}  // namespace kq
