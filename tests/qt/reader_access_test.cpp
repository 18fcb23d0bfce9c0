#include <cerrno>
#include <optional>
#include <string>

#include "desktop/reader_access_watch.h"
#include "window_fixture.h"

namespace kq::testing {
namespace {

class EmptyTree final : public DeviceTree {
 public:
  std::unique_ptr<DeviceInfoSet> OpenSet(InterfaceClass, bool) override { return nullptr; }
  std::optional<std::u16string> FirstChild(std::u16string_view) override { return std::nullopt; }
  std::optional<std::u16string> NextSibling(std::u16string_view) override { return std::nullopt; }
};

// The outcomes the command channel reports for a walk: a reader whose open was refused for lack
// of rights, one whose vendor command was refused so, and failures of other kinds.
TEST(ReaderAccessWatchTest, NamesTheNodeTheLatestWalkHadNoRightsTo) {
  struct Case {
    const char* name;
    std::u16string_view node;
    ScsiOutcome outcome;
    std::optional<std::string> denied;
  };
  const Case cases[] = {
      {"open refused", u"/dev/sg1", ScsiOutcome::Failed(ScsiFailure::kNoAccess, EACCES),
       "/dev/sg1"},
      {"vendor command refused", u"/dev/sg2", ScsiOutcome::Failed(ScsiFailure::kNoAccess, EPERM),
       "/dev/sg2"},
      {"node gone", u"/dev/sg1", ScsiOutcome::Failed(ScsiFailure::kGone, ENOENT), std::nullopt},
      {"command failed otherwise", u"/dev/sg1", ScsiOutcome::Failed(ScsiFailure::kIoError, EIO),
       std::nullopt},
      {"all well", u"/dev/sg1", ScsiOutcome::Answered(0), std::nullopt},
  };
  for (const Case& access : cases) {
    EmptyTree tree;
    ReaderAccessWatch watch(tree);
    watch.Tree().OpenSet(InterfaceClass::kUsbDevice, true);
    watch.OnCommand(access.node, ScsiCommand{}, access.outcome);
    EXPECT_EQ(watch.DeniedNode(), access.denied) << access.name;

    // The next walk starts afresh: the reader may have gone, or the rights been given.
    watch.Tree().OpenSet(InterfaceClass::kUsbDevice, true);
    watch.Tree().OpenSet(InterfaceClass::kDisk, true);  // within a walk: keeps what it found
    EXPECT_EQ(watch.DeniedNode(), std::nullopt) << access.name;
  }
}

// A transport that refuses every open for lack of rights, as an SG_IO node of mode 0600 does.
class RefusingTransport final : public ScsiTransport {
 public:
  OpenedDisk Open(std::u16string_view) override {
    return {nullptr, ScsiOutcome::Failed(ScsiFailure::kNoAccess, EACCES)};
  }
};

// With no rights to the reader's node the window says so where it would ask for a reader.
TEST_F(DesktopWindowTest, NoRightsToTheReaderAreSaidInTheStatusField) {
  Create(ReaderWithOldFirmware());
  RefusingTransport refusing;
  ReaderAccessWatch watch(computer->System().tree());
  const DiscoveryPorts discovery = computer->Discovery();
  logic = std::make_unique<CKQ4806FwUpdateToolDlg>(
      MainWindowPorts{*window, *resources, version,
                      DiscoveryPorts{watch.Tree(), discovery.mutexes,
                                     CommandChannel{refusing, discovery.channel.clock, &watch}},
                      &computer->System().records()});
  const std::string node = Utf16ToUtf8(computer->System().tree().Reader(0).diskPaths[0]);
  window->SetNoReaderExplanation([&watch, &node]() -> std::optional<std::string> {
    if (watch.DeniedNode() == node)
      return NoAccessText(kLanguageEnglishUs);
    return std::nullopt;
  });
  Open();

  EXPECT_EQ(Now(),
            (Seen{NoAccessText(kLanguageEnglishUs), true, false, true, false, Now().focus, 0}));

  // The window and its logic must not outlive the watch.
  window->SetNoReaderExplanation(nullptr);
  logic.reset();
}

}  // namespace
}  // namespace kq::testing
