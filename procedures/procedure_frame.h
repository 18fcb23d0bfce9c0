#pragma once

#include <optional>

#include "discovery/reader_hold.h"
#include "procedures/procedures.h"

namespace kq {

// The frame every worker procedure runs in. It holds the busy flag from its start to its end,
// shows the bar of the procedure's declared steps, takes the reader all of the run's device work
// addresses and holds the reader's use lock while it works, and releases the shared device list
// on every path.
class ProcedureFrame {
 public:
  ProcedureFrame(ProcedureContext& context, const ProcedurePlan& plan);
  ~ProcedureFrame();
  ProcedureFrame(const ProcedureFrame&) = delete;
  ProcedureFrame& operator=(const ProcedureFrame&) = delete;

  // Enumerates the readers again, takes the one the context chose (the first, unless a host
  // asked for another) and its use lock; 0, the first step done, when it has them. Else the
  // failure: no such reader attached, or another procedure (in this or another process) is
  // checking or updating it.
  MessageId TakeReader(const ProcedureStep& found);

  void Started(const ProcedureStep& step) { context_.host.StepStarted(step); }
  void Done(const ProcedureStep& step) { context_.host.StepDone(step); }

  // Releases the shared device list now; the frame does it at the end otherwise.
  void FreeDevices();
  // Clears the busy flag now, for a procedure whose last window changes follow it; the frame
  // does it at the end otherwise.
  void ClearBusy();

  const DeviceRecord& reader() const { return reader_; }
  const CommandChannel& channel() const { return context_.ports.channel; }
  ToolState& state() { return context_.state; }
  ProcedureHost& host() { return context_.host; }
  const ProcedureContext& context() const { return context_; }
  UpdateRecords* records() { return context_.records; }

 private:
  // The host holds the reader already, across procedures (a check, a question, an update).
  bool HeldByTheHost() const;

  ProcedureContext& context_;
  DeviceRecord reader_{};
  std::optional<ReaderHold> hold_;
  bool busyHeld_ = true;
};

}  // namespace kq
