#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "res/string_table.h"

namespace kq {

// The Linux window speaks the interface language throughout. The window's logic and the
// procedures write the texts of the tool's other platform, whose program keeps them exactly
// (Japanese buttons, a Japanese completion text, an English About box, English failure texts
// in the Japanese table); this host puts its own words in their place, chosen by the language.

// The host's own text of a message, where the shared table's text is not in this language or
// not in plain words; nothing: the shared table's text is the host's too.
std::optional<std::string> WindowMessageFor(LanguageId language, MessageId id);

// The host's words for a text the window's logic or a procedure wrote (a button, a menu item,
// a caption, a box's text); the written text itself when the host has no other words for it.
std::string WindowWordsFor(LanguageId language, std::string_view written);

// The About box's product line for the version the written line carries; the written line when
// it is not the product line.
std::string ProductLineFor(LanguageId language, std::string_view writtenLine);

// The host's own controls, which the window's logic never names.
struct HostControlTexts {
  std::string_view menuButton;  // opens the window's menu (the About entry)
  std::string_view ok;
  std::string_view yes;
  std::string_view no;
};
const HostControlTexts& HostControlTextsFor(LanguageId language);

}  // namespace kq
