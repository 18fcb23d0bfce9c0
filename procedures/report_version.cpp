#include "procedures/procedure_steps.h"
#include "procedures/procedures.h"
#include "procedures/version_number.h"

namespace kq {
namespace {

// The one firmware generation that needs the update: its FW2 version carries this build date.
inline constexpr int64_t kOldFirmwareBuildDate = 20171207;

}  // namespace

MessageId ReportVersion(ProcedureContext& context) {
  ToolState& state = context.state;
  ProcedureHost& host = context.host;
  if (state.imageFw1Version.empty() || state.imageFw2Version.empty()) {
    host.ShowMessageBox("FW version error", "Error", MessageBoxIcon::kNone);
    host.ShowControl(ControlId::kProgress, false);
    return 0;
  }

  const int64_t buildDate = ParseVersionNumber(state.deviceFw2Version) / 10000;
  if (buildDate == kOldFirmwareBuildDate) {
    host.FocusControl(ControlId::kUpdate);
    host.ShowControl(ControlId::kUpdate, true);
    host.ShowControl(ControlId::kProgress, false);
    host.SetControlText(ControlId::kStatus, MessageText(context, msg::kOldFirmware));
    return msg::kOldFirmware;
  }
  host.ShowControl(ControlId::kUpdate, false);
  host.SetControlText(ControlId::kStatus, MessageText(context, msg::kUpToDate));
  host.ShowControl(ControlId::kStatus, true);
  host.FocusControl(ControlId::kExit);
  return msg::kUpToDate;
}

}  // namespace kq
