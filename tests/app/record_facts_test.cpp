#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "emulator/storage_image.h"
#include "procedures/tool_on_emulator.h"
#include "recovery/update_journal.h"

namespace kq::testing {
namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A journal the tool cannot read lies among its records, and the reader is blank: the window
// says what the command-line tool notes (the journal refused and set aside), below the reason
// nothing is offered, in the person's language.
TEST_F(AppTest, ARefusedJournalIsSaidInTheWindowBesideTheNewChip) {
  for (const bool inWords : {false, true}) {
    SCOPED_TRACE(inWords ? "in words" : "written texts");
    Create(OneReader(FirmwareChoice::Blank()), {kLanguageJapanese, WorkerMode::kDeferred, inWords});
    system().stateStore().Write(StateFolder::kJournals, "20260101T000000Z-torn.journal",
                                Bytes("kq4806-fwupdate update journal 2\nserial: 00"));
    dialog().OnInitDialog();
    window().RunWorkers();

    ASSERT_EQ(window().boxes.size(), 1u);
    EXPECT_EQ(window().boxes[0].text, "The chip is new.");
    const std::string status = window().Text(kStatus);
    if (inWords) {
      EXPECT_EQ(status.rfind(Message(msg::kNoFirmwareOfThisProduct), 0), 0u) << status;
    }
    EXPECT_TRUE(Has(status, Message(msg::kRecordNotesHeading))) << status;
    EXPECT_TRUE(Has(status, "20260101T000000Z-torn.journal")) << status;
    // Said in the person's language; the name it was set aside under, as it stands.
    EXPECT_TRUE(Has(status, "別に保管しました")) << status;
    EXPECT_TRUE(Has(status, "20260101T000000Z-torn.journal.refused")) << status;
    EXPECT_FALSE(window().Visible(kUpdate));

    // The next check starts with a clean field: the journal is out of the way now.
    Notify(DeviceChange::kArrived);
    FireTimer(TIMER_DETECT);
    window().RunWorkers();
    EXPECT_FALSE(Has(window().Text(kStatus), Message(msg::kRecordNotesHeading)));
  }
}

// An update that cannot keep its backup writes nothing and ends in "NG"; the window says why,
// in the person's language, with the store's own reason.
TEST_F(AppTest, AnUpdateWithoutItsJournalSaysWhyBesideNG) {
  Create(OneReader(FirmwareChoice::Old()), {kLanguageChineseTaiwan, WorkerMode::kDeferred, true});
  dialog().OnInitDialog();
  FinishCheckAndReport();
  system().stateStore().FailWrites("disk full");
  dialog().OnUpdate();
  window().RunWorkers();

  ASSERT_EQ(window().boxes.back().text, "NG");
  const std::string status = window().Text(kStatus);
  EXPECT_TRUE(Has(status, Message(msg::kRecordNotesHeading))) << status;
  EXPECT_TRUE(Has(status, "無法保存讀卡機的備份：disk full")) << status;
}

// An update the write gate refuses writes nothing and ends in "NG"; the window says why, in the
// person's language: here the carried firmware is larger than the reader's 64 KiB flash.
TEST_F(AppTest, AnUpdateTheGateRefusesSaysWhyBesideNG) {
  EmulatorSetup setup;
  setup.readers.push_back(SmallPartWithOldFirmware(u"QUINTRELMP000000042"));
  Create(setup, {kLanguageJapanese, WorkerMode::kDeferred, true});
  dialog().OnInitDialog();
  FinishCheckAndReport();
  const std::vector<uint8_t> before = ReadWholeStorage(reader());
  dialog().OnUpdate();
  window().RunWorkers();

  ASSERT_EQ(window().boxes.back().text, "NG");
  const std::string status = window().Text(kStatus);
  EXPECT_TRUE(Has(status, "FW（67584 バイト）がこのリーダーのフラッシュ（65536 バイト）より大きい"))
      << status;
  EXPECT_EQ(ReadWholeStorage(reader()), before);
}

// The update was cut on this reader, and its journal names another port: nothing proves it is
// this reader's. The window asks, and when the person does not confirm it, it shows the
// unfinished update they could finish (whose serial number, which port, since when) under the
// reason nothing was written.
TEST_F(AppTest, AnUnprovenJournalIsShownToChooseFrom) {
  EmulatorSetup setup = OneReader(FirmwareChoice::Old());
  setup.readers[0].serial = "QUINTRELMP000000042";
  Create(setup, {});
  dialog().OnInitDialog();
  FinishCheckAndReport();
  reader().CutPowerAfterCommands(reader().CommandsReceived() + 800);  // inside the write
  dialog().OnUpdate();
  window().RunWorkers();
  ASSERT_EQ(window().boxes.back().text, "NG");

  MemoryStateStore& store = system().stateStore();
  const std::vector<std::string> names = store.List(StateFolder::kJournals);
  ASSERT_EQ(names.size(), 1u);
  const auto bytes = store.Read(StateFolder::kJournals, names[0]);
  ASSERT_TRUE(bytes);
  ParsedJournal parsed =
      ParseJournal(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  ASSERT_TRUE(parsed.journal) << parsed.problem;
  parsed.journal->reader.usbLocation = "9-9.9";
  store.Write(StateFolder::kJournals, names[0], Bytes(FormatJournal(*parsed.journal)));

  reader().Replug();
  StartProgramAgain();
  window().answers = {false};
  const std::size_t boxesBefore = window().boxes.size();
  window().RunWorkers();
  ASSERT_EQ(window().boxes.size(), boxesBefore + 1) << "the question";
  EXPECT_TRUE(Has(window().boxes.back().text, "QUINTRELMP000000042"));

  const std::string status = window().Text(kStatus);
  EXPECT_EQ(status.rfind(Message(msg::kJournalNotChosen), 0), 0u) << status;
  EXPECT_TRUE(Has(status, Message(msg::kRecordNotesHeading))) << status;
  EXPECT_TRUE(Has(status, "QUINTRELMP000000042")) << status;
  EXPECT_TRUE(Has(status, "9-9.9")) << status;
  EXPECT_FALSE(window().Visible(kUpdate));
}

}  // namespace
}  // namespace kq::testing
