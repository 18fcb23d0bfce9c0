#include "procedures/procedure_frame.h"

#include "procedures/procedure_steps.h"

namespace kq {
namespace {

// How long a procedure waits before it looks again at a reader listed as busy.
constexpr uint32_t kBusyLookAgainMs = 250;

}  // namespace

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
  // A discovery in another thread or program holds each reader's use lock for as long as it
  // identifies that reader, so a reader may be listed as busy for a moment although nobody
  // checks or updates it. It is looked for again, for as long as the use lock is waited for
  // below, before it counts as busy.
  const DeviceRecord* chosen = nullptr;
  for (uint32_t waitedMs = 0;; waitedMs += kBusyLookAgainMs) {
    if (!EnumerateAgain(context_))
      return msg::kDeviceNotFound;
    chosen = ChosenReader(context_.state.devices, context_.choice);
    if (chosen == nullptr)
      return msg::kDeviceNotFound;
    if (!chosen->busy || waitedMs >= kMutexWaitMs)
      break;
    context_.ports.channel.clock.SleepMs(kBusyLookAgainMs);
  }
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
