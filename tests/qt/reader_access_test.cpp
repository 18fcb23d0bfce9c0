#include <cerrno>
#include <optional>
#include <string>

#include "desktop/reader_access_watch.h"
#include "window_fixture.h"

namespace kq::testing {
namespace {

// A transport whose opens and commands fail as the case says, recording the failure the way the
// SG_IO transport does.
class RefusingTransport final : public ScsiTransport {
 public:
  std::optional<SgIoFailure> openFailure;
  std::optional<SgIoFailure> commandFailure;
  std::optional<SgIoFailure> last;

  std::unique_ptr<ScsiDevice> Open(std::u16string_view) override {
    if (openFailure) {
      last = openFailure;
      return nullptr;
    }
    return std::make_unique<Device>(*this);
  }

 private:
  class Device final : public ScsiDevice {
   public:
    explicit Device(RefusingTransport& transport) : transport_(transport) {}
    bool Execute(PassThroughRequest&) override {
      if (!transport_.commandFailure)
        return true;
      transport_.last = transport_.commandFailure;
      return false;
    }

   private:
    RefusingTransport& transport_;
  };
};

class EmptyTree final : public DeviceTree {
 public:
  std::unique_ptr<DeviceInfoSet> OpenSet(InterfaceClass, bool) override { return nullptr; }
  std::optional<std::u16string> FirstChild(std::u16string_view) override { return std::nullopt; }
  std::optional<std::u16string> NextSibling(std::u16string_view) override { return std::nullopt; }
};

struct AccessCase {
  const char* name;
  std::optional<SgIoFailure> openFailure;
  std::optional<SgIoFailure> commandFailure;
  std::optional<std::string> denied;
};

TEST(ReaderAccessWatchTest, NamesTheNodeTheLatestWalkHadNoRightsTo) {
  const AccessCase cases[] = {
      {"open refused", SgIoFailure{SgIoStep::kOpen, EACCES, "/dev/sg1"}, std::nullopt, "/dev/sg1"},
      {"vendor command refused", std::nullopt, SgIoFailure{SgIoStep::kCommand, EPERM, "/dev/sg2"},
       "/dev/sg2"},
      {"node gone", SgIoFailure{SgIoStep::kOpen, ENOENT, "/dev/sg1"}, std::nullopt, std::nullopt},
      {"command failed otherwise", std::nullopt, SgIoFailure{SgIoStep::kCommand, EIO, "/dev/sg1"},
       std::nullopt},
      {"all well", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const AccessCase& access : cases) {
    EmptyTree tree;
    RefusingTransport transport;
    ReaderAccessWatch watch(tree, transport, [&transport] { return transport.last; });
    transport.openFailure = access.openFailure;
    transport.commandFailure = access.commandFailure;

    watch.Tree().OpenSet(InterfaceClass::kUsbDevice, true);
    if (auto device = watch.Transport().Open(u"/dev/sg1")) {
      PassThroughRequest request{};
      device->Execute(request);
    }
    EXPECT_EQ(watch.DeniedNode(), access.denied) << access.name;

    // The next walk starts afresh: the reader may have gone, or the rights been given.
    transport.openFailure.reset();
    transport.commandFailure.reset();
    watch.Tree().OpenSet(InterfaceClass::kUsbDevice, true);
    watch.Tree().OpenSet(InterfaceClass::kDisk, true);  // within a walk: keeps what it found
    EXPECT_EQ(watch.DeniedNode(), std::nullopt) << access.name;
  }
}

// With no rights to the reader's node the window says so where it would ask for a reader.
TEST_F(DesktopWindowTest, NoRightsToTheReaderAreSaidInTheStatusField) {
  Create(ReaderWithOldFirmware());
  RefusingTransport refusing;
  refusing.openFailure = SgIoFailure{SgIoStep::kOpen, EACCES, "/dev/sg1"};
  ReaderAccessWatch watch(computer->System().tree(), refusing,
                          [&refusing] { return refusing.last; });
  const DiscoveryPorts discovery = computer->Discovery();
  logic = std::make_unique<CKQ4806FwUpdateToolDlg>(
      MainWindowPorts{*window, *resources, version,
                      DiscoveryPorts{watch.Tree(), discovery.mutexes,
                                     CommandChannel{watch.Transport(), discovery.channel.clock}},
                      &computer->System().records()});
  window->SetNoReaderExplanation([&watch]() -> std::optional<std::string> {
    if (const auto node = watch.DeniedNode())
      return NoAccessText(*node);
    return std::nullopt;
  });
  Open();

  EXPECT_EQ(Now(),
            (Seen{"No access to /dev/sg1: run as root or with the rights to open the reader.", true,
                  false, true, false, Now().focus, 0}));

  // The window and its logic must not outlive the watch.
  window->SetNoReaderExplanation(nullptr);
  logic.reset();
}

}  // namespace
}  // namespace kq::testing
