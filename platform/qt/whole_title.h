#pragma once

class QMessageBox;

namespace kq {

// The room a window manager's title bar takes besides the title: the window's icon and its
// minimise, maximise and close buttons, with the bar's margins.
inline constexpr int kTitleBarDecorationPx = 160;

// The width a window needs for its whole title to show in the window manager's title bar,
// which commonly draws the title in the bold of the window's font.
int WidthForWholeTitle(const QMessageBox& box);

// Widens the box, before it is shown, so that the window manager never elides its title: a
// short text alone would make it narrower than its title.
void KeepTitleWhole(QMessageBox& box);

}  // namespace kq
