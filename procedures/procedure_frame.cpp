#include "procedures/procedure_frame.h"

#include "procedures/procedure_steps.h"

namespace kq {

ProcedureFrame::ProcedureFrame(ProcedureContext& context, const ProcedurePlan& plan)
    : context_(context) {
  context_.state.busy.exchange(1);
  context_.host.ShowProgress(plan);
}

ProcedureFrame::~ProcedureFrame() {
  useLock_.reset();
  FreeDevices();
  ClearBusy();
}

MessageId ProcedureFrame::TakeReader(const ProcedureStep& found) {
  Started(found);
  if (!EnumerateAgain(context_))
    return msg::kDeviceNotFound;
  const DeviceRecord* chosen = ChosenReader(context_.state.devices, context_.choice);
  if (chosen == nullptr)
    return msg::kDeviceNotFound;
  reader_ = *chosen;
  if (!reader_.busy) {
    useLock_.emplace(context_.ports.mutexes, DeviceTextView(reader_.usbInstanceId), kMutexWaitMs);
    reader_.busy = useLock_->heldElsewhere();
  }
  if (reader_.busy)
    return ReaderBusyFailure(context_, reader_);
  Done(found);
  return 0;
}

void ProcedureFrame::FreeDevices() {
  DeviceList& devices = context_.state.devices;
  if (!devices.Empty())
    FreeDeviceList(devices);
}

void ProcedureFrame::ClearBusy() {
  if (busyHeld_)
    context_.state.busy.exchange(0);
  busyHeld_ = false;
}

}  // namespace kq
