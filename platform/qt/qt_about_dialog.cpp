/*
 * Builds the About box from its template in pixels of the dialog's font, then lets a DialogLogic
 * set its texts and end it. If the box is ended while the logic is initialising, the result is
 * stored and returned without a modal run.
 */
#include "platform/qt/qt_about_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QString>

#include "app/window_ids.h"
#include "platform/qt/window_texts.h"

namespace kq {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtAboutDialog::QtAboutDialog(LanguageId language, QWidget* owner)
    : QDialog(owner), language_(language) {
  const AboutDialogTemplate layout = AboutDialogTemplateFor(language);
  const DialogBaseUnits units = BaseUnitsOf(font());
  setFixedSize(ToPixels(layout.size, units));
  setObjectName(QStringLiteral("about-box"));

  // Each static text is kept by its control id so that SetControlText can find it; any other id is
  // ignored there.
  const std::pair<int, DialogRect> lines[] = {{kAboutProductLine, layout.productLine},
                                              {kAboutNoticeLine, layout.noticeLine},
                                              {kAboutLicenceLine, layout.licenceLine}};
  for (const auto& [id, rect] : lines) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("control-%1").arg(id));
    label->setTextFormat(Qt::PlainText);  // the product line is shown as it is
    label->setGeometry(ToPixels(rect, units));
    lines_[id] = label;
  }

  auto* ok = new QPushButton(ToQString(HostControlTextsFor(language).ok), this);
  ok->setObjectName(QStringLiteral("control-%1").arg(kDialogResultOk));
  ok->setDefault(true);
  ok->setGeometry(ToPixels(layout.okButton, units));
  // OK ends the box through EndDialog, as Escape does through reject, so both take the same
  // running-or-initialising path.
  QObject::connect(ok, &QPushButton::clicked, this, [this] { EndDialog(kDialogResultOk); });
}

int QtAboutDialog::RunModal(DialogLogic& logic) {
  logic.OnInitDialog(*this);
  // The logic ended the box in OnInitDialog, so exec is skipped and that result is returned.
  if (endedDuringInit_)
    return *endedDuringInit_;
  running_ = true;
  const int result = exec();
  running_ = false;
  return result;
}

void QtAboutDialog::SetCaption(std::string_view text) {
  setWindowTitle(ToQString(WindowWordsFor(language_, text)));
}

void QtAboutDialog::SetControlText(int control, std::string_view text) {
  const auto found = lines_.find(control);
  if (found == lines_.end())
    return;
  // The product line goes through its own conversion; every other label is converted as ordinary
  // window words.
  const std::string words = control == kAboutProductLine ? ProductLineFor(language_, text)
                                                         : WindowWordsFor(language_, text);
  found->second->setText(ToQString(words));
}

void QtAboutDialog::EndDialog(int result) {
  // Before exec has started, the result is only stored for RunModal to return.
  if (running_)
    done(result);
  else
    endedDuringInit_ = result;
}

}  // namespace kq
