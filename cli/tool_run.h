#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_texts.h"
#include "cli/terminal_host.h"
#include "cli/tool_ports.h"
#include "procedures/procedures.h"

namespace kq::cli {

// The outcome of one command: the exit status and the JSON object that describes it.
// A failure carries its words for a person: what happened and what to do next (the JSON object
// has the next step as "advice").
struct Outcome {
  Outcome() = default;
  Outcome(int status, nlohmann::json object) : exitStatus(status), json(std::move(object)) {}

  int exitStatus = 0;
  nlohmann::json json = nlohmann::json::object();
  std::string what;
  std::string next;

  // The same outcome, saying what to do next.
  Outcome& Advise(std::string advice) {
    next = std::move(advice);
    json["advice"] = next;
    return *this;
  }
  // The same, with the person's words for it; the JSON object keeps the English advice that
  // scripts know.
  Outcome& Advise(std::string inEnglish, std::string words) {
    json["advice"] = std::move(inEnglish);
    next = std::move(words);
    return *this;
  }
};

using PhraseValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// The outcome advised in the tool's own words: English in the JSON object, the person's language
// in the hint.
Outcome& AdviseIn(Outcome& outcome, Language language, TextId next, PhraseValues values = {});

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A text of the window as one line of ours: no carriage returns, no trailing line ends.
std::string Normalised(std::string text);

// The steps of the desktop tool, run one after the other on this thread: load the carried
// image, detect readers, check the first one, report, update.
class ToolRun {
 public:
  // `language`: the language of the words for a person in its failures.
  ToolRun(ToolPorts& ports, TerminalHost& host, const Resources& resources,
          Language language = Language::kEnglish);
  ~ToolRun();

  // Loads the carried image; false after "Load SNF failed!".
  bool LoadImage();
  // Enumerates the readers into a list of this run's own.
  DeviceList& FindReaders();
  // The device check; 0 or its failure value.
  MessageId Check();
  // The version report after a successful check: 104, 105, or 0 after "FW version error".
  MessageId Report();
  MessageId Update();
  // Writes an image the user named (the file at `source`), as it stands.
  MessageId Restore(std::span<const uint8_t> image, const std::string& source);

  ToolState& State() { return state_; }
  const ToolState& State() const { return state_; }
  ProcedureContext& Context() { return context_; }
  TerminalHost& Host() { return host_; }
  // A failure value as the JSON and text output give it.
  Outcome Failure(MessageId id, std::string message = {}) const;
  // A failure in the tool's own words: the JSON object's message in English (scripts know it),
  // the person's words in their language.
  Outcome Failure(TextId what, PhraseValues values = {}) const;
  Language language() const { return language_; }
  std::string MessageText(MessageId id) const;

 private:
  TerminalHost& host_;
  const Resources& resources_;
  Language language_;
  ToolState state_;
  ProcedureContext context_;
  DeviceList readers_;
};

}  // namespace kq::cli
