#include "cli/argument_mistakes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace kq::cli {
namespace {

constexpr std::array<std::string_view, 9> kCommands = {
    "list", "check", "update", "dump", "restore", "backups", "image", "parts", "report"};
constexpr std::string_view kCommandList =
    "list, check, update, dump, restore, backups, image, parts, report";

// An option: the commands it belongs to (empty: every command), and what its value is (none for
// a flag).
struct Option {
  std::string_view name;
  std::string_view commands;
  std::optional<TextId> value;
};

constexpr std::array kOptions = {
    Option{"--emulate", "", TextId::kExpectsEmulatorFile},
    Option{"--trace", "", TextId::kExpectsTraceFile},
    Option{"--trace-data", "", std::nullopt},
    Option{"--json", "", std::nullopt},
    Option{"-q", "", std::nullopt},
    Option{"--quiet", "", std::nullopt},
    Option{"--state-dir", "", TextId::kExpectsFolder},
    Option{"--reader", "", TextId::kExpectsReaderIndex},
    Option{"--serial", "", TextId::kExpectsSerial},
    Option{"--port", "", TextId::kExpectsPort},
    Option{"--journal", "", TextId::kExpectsJournal},
    Option{"--help", "", std::nullopt},
    Option{"-h", "", std::nullopt},
    Option{"--version", "", std::nullopt},
    Option{"-y", "update restore", std::nullopt},
    Option{"--yes", "update restore", std::nullopt},
    Option{"--all", "update", std::nullopt},
    Option{"--force", "dump restore report", std::nullopt},
    Option{"--anonymise", "report", std::nullopt},
};

// What the FILE of a command is; nothing for a command without one.
std::optional<TextId> FileOf(std::string_view command) {
  if (command == "dump" || command == "report")
    return TextId::kExpectsFileToWrite;
  if (command == "restore")
    return TextId::kExpectsImageToRead;
  return std::nullopt;
}

bool IsCommand(std::string_view word) {
  return std::find(kCommands.begin(), kCommands.end(), word) != kCommands.end();
}

bool BelongsTo(const Option& option, std::string_view command) {
  if (option.commands.empty())
    return true;
  for (std::size_t at = option.commands.find(command); at != std::string_view::npos;
       at = option.commands.find(command, at + 1)) {
    const std::size_t end = at + command.size();
    if ((at == 0 || option.commands[at - 1] == ' ') &&
        (end == option.commands.size() || option.commands[end] == ' '))
      return true;
  }
  return false;
}

const Option* Find(std::string_view name) {
  const auto found = std::find_if(kOptions.begin(), kOptions.end(),
                                  [name](const Option& o) { return o.name == name; });
  return found == kOptions.end() ? nullptr : &*found;
}

// How many letters must change to make one word of the other.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The closest of the candidates, when it is close enough to be what was meant.
template <typename Candidates, typename NameOf>
std::optional<std::string> Closest(std::string_view word, const Candidates& candidates,
                                   NameOf nameOf) {
  std::optional<std::string> best;
  std::size_t bestDistance = std::max<std::size_t>(2, word.size() / 3) + 1;
  for (const auto& candidate : candidates) {
    const std::string_view name = nameOf(candidate);
    if (const std::size_t distance = EditDistance(word, name); distance < bestDistance) {
      bestDistance = distance;
      best = std::string(name);
    }
  }
  return best;
}

bool IsIndex(std::string_view value) {
  return !value.empty() && value.size() <= 9 &&
         std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The same mistake in English and in the person's language.
class Wording {
 public:
  Wording(Language language, std::string command) : language_(language), command_(command) {}

  Mistake Of(TextId line,
             std::initializer_list<std::pair<std::string_view, std::string_view>> values,
             std::optional<TextId> expects = std::nullopt) const {
    return {In(Language::kEnglish, line, values, expects) + " (see --help)",
            In(language_, line, values, expects), UsageLine(command_, language_)};
  }

 private:
  static std::string In(Language language, TextId line,
                        std::initializer_list<std::pair<std::string_view, std::string_view>> values,
                        std::optional<TextId> expects) {
    // What is expected first: a value typed by the person is inserted as it stands.
    const std::string text(Words(language, line));
    return Fill(expects ? Fill(text, {{"expects", Words(language, *expects)}}) : text, values);
  }

  Language language_;
  std::string command_;
};

bool IsOptionWord(std::string_view word) {
  return word.size() > 1 && word[0] == '-';
}

// The command: the first word that is one of the tool's commands, wherever it stands (an unknown
// option before it may have taken a value); else the first word that is neither an option nor an
// option's value.
std::string CommandOf(const std::vector<std::string>& words) {
  std::string first;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const Option* option = Find(word);
    if (option != nullptr && option->value) {
      ++i;
      continue;
    }
    if (IsCommand(word))
      return word;
    if (first.empty() && !word.empty() && !IsOptionWord(word))
      first = word;
  }
  return first;
}

// The first option the tool does not know that stands before `end`, if any.
std::optional<std::string> UnknownOptionBefore(const std::vector<std::string>& words,
                                               std::size_t end) {
  for (std::size_t i = 0; i < end && i < words.size(); ++i) {
    if (!IsOptionWord(words[i]))
      continue;
    const std::string name = words[i].substr(0, words[i].find('='));
    const Option* option = Find(name);
    if (option == nullptr)
      return name;
    if (option->value && name == words[i])
      ++i;
  }
  return std::nullopt;
}

// A value option at words[i] whose value is missing: the option took the command as its value
// (`--emulate check`), or nothing follows it.
std::optional<Mistake> MissingValue(const std::vector<std::string>& words, std::size_t i,
                                    const Option& option, const std::string& command,
                                    Language language) {
  const Wording wording(language, command);
  const std::string_view name = option.name;
  if (i + 1 >= words.size() || words[i + 1].rfind("--", 0) == 0) {
    Mistake missing = wording.Of(TextId::kMissingValue, {{"option", name}}, option.value);
    missing.valueMissing = true;
    return missing;
  }
  if (command.empty() && IsCommand(words[i + 1])) {
    return Wording(language, words[i + 1])
        .Of(TextId::kValueBeforeCommand, {{"option", name}}, option.value);
  }
  if (name == "--reader" && !IsIndex(words[i + 1])) {
    return wording.Of(TextId::kBadValue, {{"option", name}, {"value", words[i + 1]}}, option.value);
  }
  return std::nullopt;
}

Mistake UnknownOption(std::string_view word, const std::string& command, Language language) {
  const Wording wording(language, command);
  std::vector<std::string_view> fitting;
  for (const Option& option : kOptions) {
    if (BelongsTo(option, command) && option.name.size() > 2)
      fitting.push_back(option.name);
  }
  if (const Option* option = Find(word); option != nullptr && !BelongsTo(*option, command))
    return wording.Of(TextId::kUnknownOption, {{"command", command}, {"word", word}});
  if (auto guess = Closest(word, fitting, [](std::string_view name) { return name; }))
    return wording.Of(TextId::kUnknownOptionGuess, {{"word", word}, {"guess", *guess}});
  return wording.Of(TextId::kUnknownOption,
                    {{"command", command.empty() ? "kq4806-fwtool" : command}, {"word", word}});
}

}  // namespace

Mistake FindMistake(const std::vector<std::string>& words, Language language) {
  const std::string command = CommandOf(words);
  const Wording tool(language, {});
  if (!command.empty() && !IsCommand(command)) {
    // An unknown option before the word took it for its value: the option is the mistake.
    const auto at = std::find(words.begin(), words.end(), command) - words.begin();
    if (const auto option = UnknownOptionBefore(words, static_cast<std::size_t>(at)))
      return UnknownOption(*option, {}, language);
    // Help is an option; a person who asks for it as a command is told so.
    if (command == "help")
      return tool.Of(TextId::kUnknownCommandGuess, {{"word", command}, {"guess", "--help"}});
    if (auto guess = Closest(command, kCommands, [](std::string_view name) { return name; })) {
      return Wording(language, *guess)
          .Of(TextId::kUnknownCommandGuess, {{"word", command}, {"guess", *guess}});
    }
    Mistake mistake =
        tool.Of(TextId::kUnknownCommand, {{"word", command}, {"commands", kCommandList}});
    mistake.english = "unknown command " + command + " (see --help)";
    return mistake;
  }
  const Wording wording(language, command);
  bool commandSeen = false;
  bool fileSeen = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (IsOptionWord(word)) {
      const std::string name = word.substr(0, word.find('='));
      const Option* option = Find(name);
      if (option == nullptr || !BelongsTo(*option, command))
        return UnknownOption(name, command, language);
      if (option->value && name == word) {
        if (auto missing = MissingValue(words, i, *option, command, language))
          return *missing;
        ++i;
      }
    } else if (!commandSeen) {
      commandSeen = true;
    } else if (FileOf(command) && !fileSeen) {
      fileSeen = true;
    } else {
      return wording.Of(TextId::kUnexpectedWord, {{"command", command}, {"word", word}});
    }
  }
  if (command.empty())
    return tool.Of(TextId::kNoCommand, {{"commands", kCommandList}});
  if (const auto file = FileOf(command); file && !fileSeen)
    return wording.Of(TextId::kMissingFile, {{"command", command}}, file);
  return {};
}

std::string UsageLine(const std::string& command, Language language) {
  std::string usage = "kq4806-fwtool [OPTIONS] COMMAND";
  if (IsCommand(command)) {
    usage = "kq4806-fwtool [OPTIONS] " + command;
    if (command == "update")
      usage += " [--yes] [--all]";
    else if (command == "dump")
      usage += " FILE [--force]";
    else if (command == "restore")
      usage += " FILE [--yes] [--force]";
    else if (command == "report")
      usage += " FILE [--anonymise] [--force]";
  }
  return Fill(Words(language, TextId::kUsage), {{"usage", usage}});
}

}  // namespace kq::cli
