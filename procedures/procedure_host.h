#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ports/message_box.h"
#include "ports/message_id.h"

namespace kq {

// Controls of the main window that the procedures drive.
enum class ControlId : int {
  kExit = 2,
  kUpdate = 1006,
  kProgress = 1007,
  kStatus = 1009,
};

// The narrow view of the main window that the check, the update and the version report use.
// A worker's calls take effect synchronously: each returns when the window has carried it out.
class ProcedureHost : public MessageBoxHost {
 public:
  virtual void SetProgressRange(int low, int high) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetControlText(ControlId control, std::string_view text) = 0;
  virtual void ShowControl(ControlId control, bool show) = 0;
  virtual void EnableControl(ControlId control, bool enable) = 0;
  virtual void FocusControl(ControlId control) = 0;
  // Arms the one-shot report timer (500 ms); the version report runs when it fires.
  virtual void ArmReportTimer() = 0;
  // The text of a string resource in the chosen language; nothing when its block lacks it.
  virtual std::optional<std::string> LoadString(MessageId id) = 0;
};

}  // namespace kq
