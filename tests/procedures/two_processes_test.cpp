#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "forwarding_host.h"
#include "res/string_table.h"
#include "tool_on_emulator.h"

namespace kq::testing {
namespace {

// Runs a call when the watched procedure reaches a step, on the procedure's own thread.
class StepHook final : public ForwardingHost {
 public:
  StepHook(ProcedureHost& target, Phase phase, std::function<void()> call)
      : ForwardingHost(target), phase_(phase), call_(std::move(call)) {}
  void StepDone(const ProcedureStep& step) override {
    ForwardingHost::StepDone(step);
    if (step.phase == phase_ && call_)
      std::exchange(call_, nullptr)();
  }

 private:
  Phase phase_;
  std::function<void()> call_;
};

// A second tool on the same computer while the first one writes the reader: its discovery sends
// the reader nothing (no identification between two page programs), and its check says that
// another program is updating the reader instead of reading a half-written flash; the update
// goes on undisturbed.
TEST(TwoProcessesOnOneReader, TheSecondSaysTheReaderIsBeingUpdatedAndSendsItNothing) {
  EmulatedReaderSetup reader = Reader(1, 61);
  reader.serial = "QUINTRELMP000000042";
  ToolOnEmulator first(reader);
  ASSERT_EQ(first.Check(), 0);
  ASSERT_EQ(first.Report(), msg::kOldFirmware);

  const auto second = first.FreshProcess();
  MessageId secondCheck = -1;
  std::size_t commandsDuringTheSecondCheck = 1;
  StepHook hook(first.host, Phase::kErase, [&] {
    const std::size_t before = first.system->trace().Size();
    secondCheck = second->Check();
    commandsDuringTheSecondCheck = first.system->trace().Size() - before;
  });
  ProcedureContext context{first.state, hook, first.system->ports(), &first.system->records()};
  EXPECT_EQ(UpdateFirmwareProc(context), 0);

  EXPECT_EQ(secondCheck, msg::kReaderBeingUpdated);
  EXPECT_EQ(commandsDuringTheSecondCheck, 0u);
  EXPECT_EQ(second->host.Status(), *LoadStringFor(kLanguageEnglishUs, msg::kReaderBeingUpdated));
  EXPECT_TRUE(second->host.boxes.empty()) << "never \"Please plug the device again.\"";
  EXPECT_FALSE(second->host.UpdateShown());

  // Once the update is over, the second tool finds the reader up to date.
  ASSERT_EQ(second->Check(), 0);
  EXPECT_EQ(second->Report(), msg::kUpToDate);
}

}  // namespace
}  // namespace kq::testing
