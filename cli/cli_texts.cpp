/*
 * Maps the tool's languages and steps to their texts: the terminal's language from the environment
 * and user interface locale, the string table for JSON message texts, a step's words, and the
 * Ctrl-C notices for each language.
 */
#include "cli/cli_texts.h"

#include <cstdlib>

#include "platform/common/terminal.h"

namespace kq::cli {

Language TerminalLanguage() {
  // Windows names the language of its user interface, not the environment.
  return LanguageOfEnvironment([](const char* name) { return std::getenv(name); },
                               UserInterfaceLocale());
}

LanguageId StringTableLanguage(Language language) {
  // English breaks out to the US English table at the end; that same return also covers a value
  // outside the enumeration.
  switch (language) {
    case Language::kJapanese:
      return kLanguageJapanese;
    case Language::kChineseTraditional:
      return kLanguageChineseTaiwan;
    case Language::kEnglish:
      break;
  }
  return kLanguageEnglishUs;
}

TextId PhaseWords(Phase phase) {
  // Restart breaks out to the final return, so the function yields a text even for a value outside
  // the enumeration.
  switch (phase) {
    case Phase::kFindReader:
      return TextId::kPhaseFindReader;
    case Phase::kReadConfig:
      return TextId::kPhaseReadConfig;
    case Phase::kReadFw1:
      return TextId::kPhaseReadFw1;
    case Phase::kReadFw2:
      return TextId::kPhaseReadFw2;
    case Phase::kReadTrailer:
      return TextId::kPhaseReadTrailer;
    case Phase::kErase:
      return TextId::kPhaseErase;
    case Phase::kWrite:
      return TextId::kPhaseWrite;
    case Phase::kReadBack:
      return TextId::kPhaseReadBack;
    case Phase::kVerify:
      return TextId::kPhaseVerify;
    case Phase::kRestart:
      break;
  }
  return TextId::kPhaseRestart;
}

const StopTexts& StopTextsIn(Language language) {
  // The catalogue's words are string literals that live as long as the program, each ending in
  // a zero.
  const auto texts = [](Language in) {
    return StopTexts{Words(in, TextId::kStopHeldBack).data(), Words(in, TextId::kStopped).data(),
                     Words(in, TextId::kStopBeforeAdvice).data()};
  };
  // Each set is built once, on first use, and kept for the whole program, because the stop guard's
  // handler reads these pointers later.
  static const StopTexts kEnglish = texts(Language::kEnglish);
  static const StopTexts kJapanese = texts(Language::kJapanese);
  static const StopTexts kChinese = texts(Language::kChineseTraditional);
  // English, and any value not listed, gets the English notices.
  switch (language) {
    case Language::kJapanese:
      return kJapanese;
    case Language::kChineseTraditional:
      return kChinese;
    case Language::kEnglish:
      break;
  }
  return kEnglish;
}

}  // namespace kq::cli
