/*
 * Builds the main window's widgets from the language's template, sized in units of the dialog
 * font. It routes Update, Exit, Escape, close and painting to handlers that are set later. Control
 * looks widgets up by template id, and both the menu button and a right click open the same menu;
 * a right click does nothing while that menu has no items.
 */
#include "platform/qt/qt_main_dialog.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "app/window_ids.h"
#include "platform/qt/window_texts.h"
#include "procedures/procedure_host.h"

namespace kq {
namespace {

constexpr int Id(ControlId control) {
  return static_cast<int>(control);
}

// The templates' own button texts; the window replaces them at start.
constexpr const char* kTemplateUpdateText = "Update";
constexpr const char* kTemplateExitText = "Exit";

}  // namespace

QtMainDialog::QtMainDialog(LanguageId language) {
  const MainDialogTemplate layout = MainDialogTemplateFor(language);
  const DialogBaseUnits units = BaseUnitsOf(font());
  // A caption of 93 spaces, as the template has it, rather than an empty one.
  setWindowTitle(QString(93, QLatin1Char(' ')));  // the template's blank caption
  setFixedSize(ToPixels(layout.size, units));

  auto* exitButton = new QPushButton(QString::fromLatin1(kTemplateExitText), this);
  auto* updateButton = new QPushButton(QString::fromLatin1(kTemplateUpdateText), this);
  auto* progress = new QProgressBar(this);
  auto* status = new QPlainTextEdit(this);
  Place(exitButton, Id(ControlId::kExit), layout.exitButton, units);
  Place(updateButton, Id(ControlId::kUpdate), layout.updateButton, units);
  Place(progress, Id(ControlId::kProgress), layout.progressBar, units);
  Place(status, Id(ControlId::kStatus), layout.statusField, units);

  // Update and the progress bar start hidden and appear only through a later setVisible.
  updateButton->setVisible(false);
  progress->setVisible(false);
  progress->setTextVisible(false);  // a progress bar shows no percentage on the tool's platform
  status->setVisible(layout.statusVisible);
  status->setReadOnly(true);
  // A right click anywhere opens the window's menu, in the window's language; the field's own
  // menu would be Qt's, in English.
  status->setContextMenuPolicy(Qt::NoContextMenu);
  status->setLineWrapMode(QPlainTextEdit::WidgetWidth);

  systemMenu_ = new QMenu(this);
  menuButton_ = new QToolButton(this);
  menuButton_->setObjectName(QStringLiteral("menu-button"));
  const std::string_view menuText = HostControlTextsFor(language).menuButton;
  menuButton_->setText(QString::fromUtf8(menuText.data(), static_cast<qsizetype>(menuText.size())));
  menuButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  menuButton_->setAutoRaise(true);
  // A click opens the menu at once, with no separate arrow part, and the stylesheet hides the
  // arrow image.
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  menuButton_->setMenu(systemMenu_);
  menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  menuButton_->setFocusPolicy(Qt::NoFocus);  // keyboard focus belongs to the two buttons
  menuButton_->setGeometry(ToPixels(layout.menuButton, units));

  QObject::connect(updateButton, &QPushButton::clicked, this, [this] {
    if (handlers_.update)
      handlers_.update();
  });
  // Exit goes through reject like Escape and close, so the cancel handler alone decides whether
  // the dialog ends.
  QObject::connect(exitButton, &QPushButton::clicked, this, [this] { reject(); });
}

void QtMainDialog::Place(QWidget* widget, int controlId, const DialogRect& rect,
                         DialogBaseUnits units) {
  // Each widget is named "control-<id>" and entered in controls_, which Control searches.
  widget->setObjectName(QStringLiteral("control-%1").arg(controlId));
  widget->setGeometry(ToPixels(rect, units));
  controls_[controlId] = widget;
}

QWidget* QtMainDialog::Control(int controlId) const {
  const auto found = controls_.find(controlId);
  return found == controls_.end() ? nullptr : found->second;
}

void QtMainDialog::reject() {
  // QDialog::reject is never called, so with no cancel handler Exit, Escape and close leave the
  // dialog open.
  if (handlers_.cancel)
    handlers_.cancel();
}

void QtMainDialog::contextMenuEvent(QContextMenuEvent* event) {
  // With no items nothing opens, and the event stays unaccepted.
  if (systemMenu_->isEmpty())
    return;
  systemMenu_->popup(event->globalPos());
  event->accept();
}

void QtMainDialog::paintEvent(QPaintEvent* event) {
  // A true result means the handler painted the window, so the dialog's own painting is skipped.
  if (handlers_.paint && handlers_.paint())
    return;
  QDialog::paintEvent(event);
}

}  // namespace kq
