#pragma once

#include "procedures/procedure_steps.h"
#include "procedures/procedures.h"

namespace kq {

// What one run of a device procedure starts from: its context, and the first reader of a fresh
// enumeration, which all of the run's device work addresses.
class ReaderProcedure {
 protected:
  explicit ReaderProcedure(ProcedureContext& context)
      : context_(context), state_(context.state), host_(context.host) {}

  // Enumerates the readers again and takes the first; false when none is attached.
  bool TakeFirstReader() {
    if (!EnumerateAgain(context_))
      return false;
    reader_ = FirstReader(context_);
    host_.SetProgressPosition(10);
    return true;
  }

  const CommandChannel& channel() const { return context_.ports.channel; }

  ProcedureContext& context_;
  ToolState& state_;
  ProcedureHost& host_;
  DeviceRecord reader_{};
};

}  // namespace kq
