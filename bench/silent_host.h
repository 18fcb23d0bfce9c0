#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "procedures/procedure_host.h"
#include "res/string_table.h"

namespace kq::bench {

// A window that nobody looks at: the procedures run exactly as under a real host, but progress,
// texts and message boxes go nowhere, so the timing holds the tool's work only.
class SilentHost final : public ProcedureHost {
 public:
  void SetProgressRange(int, int) override {}
  void SetProgressPosition(int) override {}
  void SetControlText(ControlId, std::string_view) override {}
  void ShowControl(ControlId, bool) override {}
  void EnableControl(ControlId, bool) override {}
  void FocusControl(ControlId) override {}
  void ArmReportTimer() override {}
  std::optional<std::string> LoadString(MessageId id) override {
    return LoadStringFor(kLanguageEnglishUs, id);
  }
  void ShowMessageBox(std::string_view, std::string_view, MessageBoxIcon) override {}
};

}  // namespace kq::bench
