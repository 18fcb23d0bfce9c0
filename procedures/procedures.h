#pragma once

#include "discovery/enumerate_devices.h"
#include "procedures/procedure_host.h"
#include "procedures/tool_state.h"

namespace kq {

struct ProcedureContext {
  ToolState& state;
  ProcedureHost& host;
  DiscoveryPorts ports;
};

// The result of a procedure: 0 on success, else the MessageId of the failing step.
using ProcedureResult = MessageId;

// Worker procedures: each runs from start to end on the caller's thread.
ProcedureResult CheckDeviceProc(ProcedureContext& context);
ProcedureResult UpdateFirmwareProc(ProcedureContext& context);

// On the window's thread when the report timer fires. Returns the status message it showed
// (104: the update is offered; 105: up to date), or 0 after "FW version error".
MessageId ReportVersion(ProcedureContext& context);

}  // namespace kq
