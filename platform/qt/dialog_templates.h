#pragma once

#include "platform/qt/dialog_units.h"
#include "res/string_table.h"

namespace kq {

// The main window (template 102) of one language. The Chinese and English templates share one
// geometry; the Japanese one is wider. The menu button is this host's own: Linux desktops give a
// dialog no system menu, so the window offers its menu from a button left of Update.
struct MainDialogTemplate {
  DialogSize size;
  DialogRect exitButton;
  DialogRect updateButton;
  DialogRect progressBar;
  DialogRect statusField;
  DialogRect menuButton;
  bool statusVisible = false;  // as the template has it; the window shows it at start anyway
};

// The About box (template 100): the Japanese one makes the product line narrower and moves the
// notice line one unit down.
struct AboutDialogTemplate {
  DialogSize size;
  DialogRect productLine;
  DialogRect noticeLine;
  DialogRect licenceLine;
  DialogRect okButton;
};

MainDialogTemplate MainDialogTemplateFor(LanguageId language);
AboutDialogTemplate AboutDialogTemplateFor(LanguageId language);

}  // namespace kq
