#include "cli/tool_run.h"

#include "cli/failure_words.h"
#include "image/load_program_image.h"

namespace kq::cli {

ToolRun::ToolRun(ToolPorts& ports, TerminalHost& host, const Resources& resources,
                 Language language)
    : host_(host),
      resources_(resources),
      language_(language),
      context_{state_, host, ports.Discovery(), &ports.Records()} {
  InitFirmwareImage(state_.deviceImage);
  InitFirmwareImage(state_.programImage);
}

ToolRun::~ToolRun() {
  ReleaseSections(state_.programImage);
  ReleaseSections(state_.deviceImage);
}

bool ToolRun::LoadImage() {
  return LoadProgramImage(resources_, host_, state_.programImage, state_.imageFw1Version,
                          state_.imageFw2Version);
}

DeviceList& ToolRun::FindReaders() {
  if (!readers_.Empty())
    FreeDeviceList(readers_);
  EnumerateDevices(context_.ports, readers_);
  return readers_;
}

MessageId ToolRun::Check() {
  host_.BeginProcedure();
  return CheckDeviceProc(context_);
}

MessageId ToolRun::Report() {
  return ReportVersion(context_);
}

MessageId ToolRun::Update() {
  host_.BeginProcedure();
  return UpdateFirmwareProc(context_);
}

MessageId ToolRun::Restore(std::span<const uint8_t> image, const std::string& source) {
  host_.BeginProcedure();
  return RestoreFirmwareProc(context_, image, source);
}

std::string ToolRun::MessageText(MessageId id) const {
  return Normalised(resources_.LoadString(id).value_or(std::string()));
}

Outcome ToolRun::Failure(MessageId id, std::string message) const {
  Outcome outcome{kExitFailed, {{"result", "failed"}}};
  if (id != 0)
    outcome.json["messageId"] = id;
  // The window's text stays in the JSON object (scripts know it); a person reads our words.
  outcome.json["message"] = message.empty() ? MessageText(id) : message;
  if (!host_.Progress().empty())
    outcome.json["progress"] = host_.Progress();
  const FailureWords words = WordsForFailure(id, language_);
  outcome.what = message.empty() && !words.what.empty()
                     ? words.what
                     : outcome.json["message"].get<std::string>();
  // Advice about the records names where they are.
  const std::string folder = context_.records != nullptr ? context_.records->JournalFolder() : "";
  if (!words.next.empty())
    outcome.Advise(Fill(words.nextInEnglish, {{"folder", folder}}),
                   Fill(words.next, {{"folder", folder}}));
  return outcome;
}

Outcome ToolRun::Failure(TextId what, PhraseValues values) const {
  Outcome outcome = Failure(0, Words(Language::kEnglish, what, values));
  outcome.what = Words(language_, what, values);
  return outcome;
}

Outcome& AdviseIn(Outcome& outcome, Language language, TextId next, PhraseValues values) {
  return outcome.Advise(Words(Language::kEnglish, next, values), Words(language, next, values));
}

std::string Normalised(std::string text) {
  std::erase(text, '\r');
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

}  // namespace kq::cli
