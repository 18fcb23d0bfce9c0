#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "procedures/procedure_host.h"

namespace kq::fuzz {

// A main window that shows nothing and remembers nothing: the procedures under fuzzing may
// call it as often as they like without the input's run growing anything.
class SilentHost final : public ProcedureHost {
 public:
  void SetProgressRange(int, int) override {}
  void SetProgressPosition(int) override {}
  void SetControlText(ControlId, std::string_view) override {}
  void ShowControl(ControlId, bool) override {}
  void EnableControl(ControlId, bool) override {}
  void FocusControl(ControlId) override {}
  void ArmReportTimer() override {}
  std::optional<std::string> LoadString(MessageId id) override;
  void ShowMessageBox(std::string_view, std::string_view, MessageBoxIcon) override {}
};

}  // namespace kq::fuzz
