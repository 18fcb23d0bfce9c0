#pragma once

#include <QDialog>
#include <functional>
#include <map>

#include "platform/qt/dialog_templates.h"

class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace kq {

// The main window's widgets, placed as template 102 of the interface language places them: the
// Exit and Update buttons, the progress bar and the read-only status field, each named
// "control-<id>" after its control id, plus a menu button that opens the window's menu (the
// system menu of a Windows dialog). The window's own reactions are the handlers'.
class QtMainDialog final : public QDialog {
 public:
  struct Handlers {
    std::function<void()> update;  // the Update button was clicked
    std::function<void()> cancel;  // Exit, Escape or the window manager's close
    // Paints the minimised window; false lets the dialog paint as usual.
    std::function<bool()> paint;
  };

  explicit QtMainDialog(LanguageId language);

  void SetHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
  // The control with this id of the template, or null.
  QWidget* Control(int controlId) const;
  QMenu& SystemMenu() { return *systemMenu_; }
  QToolButton& MenuButton() { return *menuButton_; }

 protected:
  // Escape and the window manager's close both arrive here; the window's logic decides whether
  // the dialog ends.
  void reject() override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Place(QWidget* widget, int controlId, const DialogRect& rect, DialogBaseUnits units);

  Handlers handlers_;
  std::map<int, QWidget*> controls_;
  QMenu* systemMenu_ = nullptr;
  QToolButton* menuButton_ = nullptr;
};

}  // namespace kq
