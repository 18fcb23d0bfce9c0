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
    host.HideProgress();
    return 0;
  }

  // A reader whose update was cut off is offered the update that finishes it, whatever its
  // firmware was before; so is one whose code is damaged, whatever its version says.
  const bool interrupted = state.checked && state.checked->interrupted();
  const bool damaged = state.checked && state.checked->damaged;
  const int64_t buildDate = ParseVersionNumber(state.deviceFw2Version) / 10000;
  if (interrupted || damaged || buildDate == kOldFirmwareBuildDate) {
    const MessageId offer = interrupted ? msg::kInterruptedUpdate
                            : damaged   ? msg::kDamagedFirmware
                                        : msg::kOldFirmware;
    host.Suggest(NextAction::kUpdate);
    host.OfferUpdate(true);
    host.HideProgress();
    host.SetStatusText(MessageText(context, offer));
    return offer;
  }
  host.OfferUpdate(false);
  host.SetStatusText(MessageText(context, msg::kUpToDate));
  host.RevealStatus();
  host.Suggest(NextAction::kExit);
  return msg::kUpToDate;
}

}  // namespace kq
