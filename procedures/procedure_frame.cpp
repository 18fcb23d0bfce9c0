#include "procedures/procedure_frame.h"

#include "procedures/procedure_steps.h"

namespace kq {
namespace {

// How often a procedure looks again at a reader listed as busy whose use lock it then got: each
// time another discovery came between.
constexpr int kLooksAtABusyReader = 10;

// Enumerates the readers and finds the one the procedure works on; null when it is not there.
// A discovery in another thread or program holds each reader's use lock for as long as it
// identifies that reader, so a reader may be listed as busy for a moment although nobody checks
// or updates it. Its use lock is waited for, as a procedure waits for it, and the reader looked
// for again; only a reader whose lock stays taken for the whole wait stays listed as busy.
const DeviceRecord* LookForTheChosenReader(ProcedureContext& context) {
  for (int look = 0;; ++look) {
    if (!EnumerateAgain(context))
      return nullptr;
    const DeviceRecord* chosen = ChosenReader(context.state.devices, context.choice);
    if (chosen == nullptr || !chosen->busy || look == kLooksAtABusyReader)
      return chosen;
    const ReaderUseLock freed(context.ports.mutexes, DeviceTextView(chosen->usbInstanceId),
                              kMutexWaitMs);
    if (freed.heldElsewhere())
      return chosen;
  }
}

}  // namespace

ProcedureFrame::ProcedureFrame(ProcedureContext& context, const ProcedurePlan& plan)
    : context_(context) {
  context_.state.busy.exchange(1);
  context_.host.ShowProgress(plan);
}

ProcedureFrame::~ProcedureFrame() {
  hold_.reset();
  FreeDevices();
  ClearBusy();
}

MessageId ProcedureFrame::TakeReader(const ProcedureStep& found) {
  Started(found);
  const DeviceRecord* chosen = LookForTheChosenReader(context_);
  if (chosen == nullptr)
    return msg::kDeviceNotFound;
  reader_ = *chosen;
  context_.state.busyHolderPid = 0;
  if (!reader_.busy && !HeldByTheHost()) {
    hold_.emplace(context_.ports, reader_);
    reader_.busy = hold_->busy();
    context_.state.busyHolderPid = hold_->holderPid();
  }
  if (reader_.busy)
    return ReaderBusyFailure(context_, reader_);
  Done(found);
  return 0;
}

bool ProcedureFrame::HeldByTheHost() const {
  const ReaderHold* held = context_.ports.held;
  return held != nullptr && held->held() &&
         SameInstanceId(held->usbInstanceId(), DeviceTextView(reader_.usbInstanceId));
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
