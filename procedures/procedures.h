#pragma once

#include <cstdint>
#include <span>

#include "discovery/enumerate_devices.h"
#include "discovery/reader_hold.h"
#include "procedures/procedure_host.h"
#include "procedures/reader_choice.h"
#include "procedures/tool_state.h"
#include "procedures/write_gate.h"
#include "recovery/update_records.h"

namespace kq {

struct ProcedureContext {
  ToolState& state;
  ProcedureHost& host;
  // With `ports.held` the reader as the host holds it across procedures: a procedure on that
  // reader takes no hold of its own. Without it each procedure holds its reader while it runs.
  DiscoveryPorts ports;
  // The journals and backups. An update never changes a reader's flash without its journal, so
  // without records no update runs.
  UpdateRecords* records = nullptr;
  // The reader the device procedures work on (and the journal chosen for it, if any).
  ReaderChoice choice = ReaderChoice::First();
  // What the person said to the write gate's question (a window never asks one).
  WriteConsent consent{};
};

// The result of a procedure: 0 on success, else the MessageId of the failing step.
using ProcedureResult = MessageId;

// Worker procedures: each runs from start to end on the caller's thread.
ProcedureResult CheckDeviceProc(ProcedureContext& context);
ProcedureResult UpdateFirmwareProc(ProcedureContext& context);
// Writes an image the user named (a backup, or a file `dump` wrote) to the first reader as it
// stands, under a journal as an update is (the image kept beside it), with the same erase,
// write, read-back, compare and restart, once the write gate lets it through (see write_gate.h;
// a refusal is in the tool state). The caller has checked the file (see restore_check.h).
// `source` is the file's path: a backup being written back is never pruned by the backup taken
// before it.
ProcedureResult RestoreFirmwareProc(ProcedureContext& context, std::span<const uint8_t> image,
                                    const std::string& source = {});

// On the window's thread when the report timer fires. Returns the status message it showed
// (104: the update is offered; 105: up to date; 544: an interrupted update is offered; 550: the
// reader's code is damaged and the update offered), or 0 after "FW version error".
MessageId ReportVersion(ProcedureContext& context);

}  // namespace kq
