/*
 * Returns the fixed dialog-unit geometry of the main window and the About box for a language. Only
 * Japanese gets its own layout, and only Traditional Chinese marks the status field visible in the
 * template.
 */
#include "platform/qt/dialog_templates.h"

namespace kq {

MainDialogTemplate MainDialogTemplateFor(LanguageId language) {
  if (language == kLanguageJapanese) {
    return {.size = {303, 113},
            .exitButton = {241, 18, 56, 14},
            .updateButton = {121, 18, 56, 14},
            .progressBar = {7, 39, 290, 11},
            .statusField = {7, 56, 290, 50},
            .menuButton = {7, 18, 56, 14},
            .statusVisible = false};
  }
  // Every language but Japanese, including Traditional Chinese and English, takes this geometry.
  return {.size = {299, 113},
          .exitButton = {234, 17, 55, 14},
          .updateButton = {118, 17, 55, 14},
          .progressBar = {14, 38, 271, 11},
          .statusField = {15, 56, 269, 50},
          .menuButton = {14, 17, 55, 14},
          .statusVisible = language == kLanguageChineseTaiwan};
}

AboutDialogTemplate AboutDialogTemplateFor(LanguageId language) {
  AboutDialogTemplate about{.size = {230, 73},
                            .productLine = {7, 14, 216, 8},
                            .noticeLine = {7, 27, 216, 8},
                            .licenceLine = {7, 40, 216, 8},
                            .okButton = {173, 52, 50, 14}};
  // Japanese keeps the shared About geometry and changes just these two values.
  if (language == kLanguageJapanese) {
    about.productLine.width = 209;
    about.noticeLine.y = 28;
  }
  return about;
}

}  // namespace kq
