#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <cstddef>
#include <vector>

#include "ports/message_box.h"
#include "ports/message_id.h"
#include "procedures/journal_candidate.h"
#include "procedures/procedure_plan.h"

namespace kq {

// What the user is expected to do next; the window moves the keyboard focus there.
enum class NextAction { kExit, kUpdate };

// What a user sees of the procedures: the progress of the one that runs and its phase, the
// status text, the offer of the update, and message boxes. A worker's calls take effect
// synchronously: each returns when the window has carried it out.
class ProcedureHost : public MessageBoxHost {
 public:
  // The progress bar appears at the start of the procedure's declared steps.
  virtual void ShowProgress(const ProcedurePlan& plan) = 0;
  // A step begins: only hosts that name the phase in words need to know.
  virtual void StepStarted(const ProcedureStep& /*step*/) {}
  // A step is done: the bar reaches its position.
  virtual void StepDone(const ProcedureStep& step) = 0;
  virtual void HideProgress() = 0;

  virtual void SetStatusText(std::string_view text) = 0;
  // Makes sure the status text can be seen.
  virtual void RevealStatus() = 0;

  // The offer of the update: shown or not, and whether it can be taken up now.
  virtual void OfferUpdate(bool offered) = 0;
  virtual void EnableUpdate(bool enabled) = 0;
  virtual void Suggest(NextAction action) = 0;

  // Arms the one-shot report timer (500 ms); the version report runs when it fires.
  virtual void ArmReportTimer() = 0;
  // The text of a string resource in the chosen language; nothing when its block lacks it.
  virtual std::optional<std::string> LoadString(MessageId id) = 0;

  // A reader without its signature may be the reader of one of these journals, and nothing
  // proves which: the one the person chooses, or nothing. By default each is put as a Yes/No
  // question; a host with another way to choose (a list in a terminal) overrides it.
  virtual std::optional<std::size_t> ChooseJournal(
      const std::vector<JournalCandidate>& candidates) {
    return AskAboutEachCandidate(*this, candidates);
  }
};

}  // namespace kq
