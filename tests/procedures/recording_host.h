#pragma once

#include <map>
#include <string>
#include <vector>

#include "procedures/procedure_host.h"
#include "res/string_table.h"

namespace kq::testing {

struct ShownMessageBox {
  std::string text;
  std::string caption;
  MessageBoxIcon icon;
  bool operator==(const ShownMessageBox&) const = default;
};

// A window as the procedures see it, recording what the user would see.
class RecordingHost : public ProcedureHost {
 public:
  explicit RecordingHost(LanguageId language = kLanguageEnglishUs) : language_(language) {}

  void SetProgressRange(int low, int high) override {
    rangeLow = low;
    rangeHigh = high;
  }
  void SetProgressPosition(int position) override { progress.push_back(position); }
  void SetControlText(ControlId control, std::string_view text) override {
    texts[control] = std::string(text);
  }
  void ShowControl(ControlId control, bool show) override { visible[control] = show; }
  void EnableControl(ControlId control, bool enable) override { enabled[control] = enable; }
  void FocusControl(ControlId control) override { focus = control; }
  void ArmReportTimer() override { ++reportTimerArmed; }
  std::optional<std::string> LoadString(MessageId id) override {
    return LoadStringFor(language_, id);
  }
  void ShowMessageBox(std::string_view text, std::string_view caption,
                      MessageBoxIcon icon) override {
    boxes.push_back({std::string(text), std::string(caption), icon});
  }

  bool Visible(ControlId control) const {
    const auto it = visible.find(control);
    return it != visible.end() && it->second;
  }
  std::string Text(ControlId control) const {
    const auto it = texts.find(control);
    return it == texts.end() ? std::string() : it->second;
  }
  void ClearRecord() {
    progress.clear();
    boxes.clear();
    reportTimerArmed = 0;
  }

  int rangeLow = -1;
  int rangeHigh = -1;
  std::vector<int> progress;
  std::map<ControlId, std::string> texts;
  std::map<ControlId, bool> visible;
  std::map<ControlId, bool> enabled;
  std::optional<ControlId> focus;
  int reportTimerArmed = 0;
  std::vector<ShownMessageBox> boxes;

 private:
  LanguageId language_;
};

}  // namespace kq::testing
