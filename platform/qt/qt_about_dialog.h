#pragma once

#include <QDialog>
#include <map>
#include <optional>

#include "platform/qt/dialog_templates.h"
#include "ports/window_system.h"

class QLabel;

namespace kq {

// The About box (template 100): three static texts, named "control-1001" to "control-1003", and
// an OK button. Its logic fills it in before it is shown and may end it at once; the box shows
// the logic's texts in the interface language.
class QtAboutDialog final : public QDialog, public DialogWindow {
 public:
  QtAboutDialog(LanguageId language, QWidget* owner);

  // Runs the logic's initialisation and then, unless it ended the box, the modal run. Returns
  // the box's result: OK, or cancel for Escape and the window manager's close.
  int RunModal(DialogLogic& logic);

  void SetCaption(std::string_view text) override;
  void SetControlText(int control, std::string_view text) override;
  void EndDialog(int result) override;

 protected:
  void reject() override { EndDialog(kDialogResultCancel); }

 private:
  LanguageId language_;
  std::map<int, QLabel*> lines_;
  bool running_ = false;
  std::optional<int> endedDuringInit_;
};

}  // namespace kq
