#include "platform/qt/whole_title.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace kq {

int WidthForWholeTitle(const QMessageBox& box) {
  QFont titleFont = box.font();
  titleFont.setBold(true);
  return QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarDecorationPx;
}

void KeepTitleWhole(QMessageBox& box) {
  // A message box sizes itself from its layout; a spacer across its grid is the one width it
  // keeps to.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr)
    return;
  grid->addItem(
      new QSpacerItem(WidthForWholeTitle(box), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
      grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace kq
