#pragma once

#include <string_view>

#include "platform/common/stop_guard.h"
#include "procedures/procedure_plan.h"
#include "res/string_table.h"
#include "texts/words.h"

namespace kq::cli {

// The language this process's environment asks for: the first of LC_ALL, LC_MESSAGES and LANG
// that is set; on Windows without them, the language of the user interface.
Language TerminalLanguage();

// The string table of the window's texts in that language (the message texts of JSON results).
LanguageId StringTableLanguage(Language language);

// What a step does, in words: "erasing", "verifying"...
TextId PhaseWords(Phase phase);

// The Ctrl-C notices in that language, for the stop guard (texts that live as long as the
// program: its handler reads them).
const StopTexts& StopTextsIn(Language language);

}  // namespace kq::cli
