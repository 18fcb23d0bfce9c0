#include <gtest/gtest.h>

#include "emulator/emulated_transport.h"
#include "emulator/in_process_named_mutex.h"
#include "emulator/virtual_clock.h"
#include "procedures/procedures.h"
#include "procedures/version_number.h"
#include "recording_host.h"

namespace kq::testing {
namespace {

TEST(VersionNumber, ReadsLikeTheCLibrary) {
  struct Case {
    std::string_view text;
    int64_t value;
  };
  const Case cases[] = {
      {"201712070001", 201712070001},
      {"  \t42abc", 42},
      {"+7", 7},
      {"-12", -12},
      {"", 0},
      {"abc", 0},
      {"2017120", 2017120},
      {"99999999999999999999", INT64_MAX},
      {"-99999999999999999999", INT64_MIN},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseVersionNumber(c.text), c.value) << c.text;
  }
}

// A device tree with nothing in it: the report never enumerates.
class NoDevices : public DeviceTree {
 public:
  std::unique_ptr<DeviceInfoSet> OpenSet(InterfaceClass, bool) override { return nullptr; }
  std::optional<std::u16string> FirstChild(std::u16string_view) override { return {}; }
  std::optional<std::u16string> NextSibling(std::u16string_view) override { return {}; }
};

class ReportVersionTest : public ::testing::Test {
 protected:
  ReportVersionTest() {
    state.imageFw1Version = "201805010001";
    state.imageFw2Version = "201805010001";
  }

  VirtualClock clock;
  EmulatedTransport transport{clock};
  NoDevices tree;
  InProcessNamedMutexFactory mutexes;
  ToolState state;
  RecordingHost host;
  ProcedureContext context{state, host, {tree, mutexes, {transport, clock}}};
};

TEST_F(ReportVersionTest, OffersTheUpdateOnlyForTheOldBuildDate) {
  struct Case {
    std::string deviceFw2;
    MessageId shown;
  };
  const Case cases[] = {
      {"201712070001", msg::kOldFirmware},
      {"201712079999", msg::kOldFirmware},
      {"201805010001", msg::kUpToDate},
      {"201711300001", msg::kUpToDate},
      {"", msg::kUpToDate},
      {"2017120", msg::kUpToDate},
      {"20171207", msg::kUpToDate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceFw2);
    host = RecordingHost();
    host.progressShown = true;
    state.deviceFw2Version = c.deviceFw2;
    EXPECT_EQ(ReportVersion(context), c.shown);
    const bool offered = c.shown == msg::kOldFirmware;
    EXPECT_EQ(host.UpdateShown(), offered);
    EXPECT_EQ(host.suggested, offered ? NextAction::kUpdate : NextAction::kExit);
    EXPECT_EQ(host.Status(), *LoadStringFor(kLanguageEnglishUs, c.shown));
    // The progress bar goes away with the offer and stays at 100 otherwise.
    EXPECT_EQ(host.progressShown, !offered);
    EXPECT_TRUE(host.boxes.empty());
  }
}

TEST_F(ReportVersionTest, MissingImageVersionsAreAnError) {
  for (int missing = 1; missing <= 2; ++missing) {
    host = RecordingHost();
    host.progressShown = true;
    state.imageFw1Version = missing == 1 ? "" : "201805010001";
    state.imageFw2Version = missing == 2 ? "" : "201805010001";
    state.deviceFw2Version = "201712070001";
    EXPECT_EQ(ReportVersion(context), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], (ShownMessageBox{"FW version error", "Error", MessageBoxIcon::kNone}));
    EXPECT_FALSE(host.progressShown);
    EXPECT_FALSE(host.updateOffered.has_value());
    EXPECT_FALSE(host.status.has_value());
  }
}

TEST_F(ReportVersionTest, JapaneseWindowShowsJapaneseStatus) {
  RecordingHost japanese(kLanguageJapanese);
  ProcedureContext japaneseContext{state, japanese, {tree, mutexes, {transport, clock}}};
  state.deviceFw2Version = "201805010001";
  ReportVersion(japaneseContext);
  EXPECT_EQ(japanese.Status(), "接続している製品のFWは最新です。");
}

}  // namespace
}  // namespace kq::testing
