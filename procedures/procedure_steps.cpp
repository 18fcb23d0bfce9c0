#include "procedures/procedure_steps.h"

namespace kq {

bool EnumerateAgain(ProcedureContext& context) {
  DeviceList& devices = context.state.devices;
  if (!devices.Empty())
    FreeDeviceList(devices);
  const bool found = EnumerateDevices(context.ports, devices);
  return found && devices.count >= 1 && devices.records != nullptr;
}

const DeviceRecord& FirstReader(const ProcedureContext& context) {
  return context.state.devices.records[0];
}

std::string MessageText(ProcedureContext& context, MessageId id) {
  return context.host.LoadString(id).value_or(std::string());
}

}  // namespace kq
