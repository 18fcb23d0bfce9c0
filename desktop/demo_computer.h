#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "discovery/enumerate_devices.h"
#include "emulator/emulated_system.h"
#include "emulator/paced_transport.h"
#include "platform/common/steady_clock.h"

namespace kq {

class QtWindowSystem;

struct DemoOptions {
  // Commands take as long in real time as on the emulated reader, so that a person sees the
  // update progress; tests leave the clock virtual.
  bool realPace = true;
  // A restarted reader comes back onto the bus at once in the emulator; a real one is announced
  // again only after the computer has enumerated it anew, about this long after it left.
  uint32_t returnAnnouncedAfterMs = 2000;
};

// The computer of the demo program: emulated card readers in place of the real device tree,
// transport and named mutexes, whose device notifications reach the window as a real
// computer's would.
class DemoComputer {
 public:
  // The reader of the demo: the old firmware, so that the tool offers the update, beside a
  // keyboard. With a persist file the reader's storage lives on in it between runs (the old
  // firmware when the file is new).
  static EmulatorSetup DemoSetup(std::optional<std::string> persist = std::nullopt);

  // Null, with the reason, when the emulated hardware cannot be built. A persisted reader is
  // claimed through the lock on its file while it is used.
  static std::unique_ptr<DemoComputer> Create(const EmulatorSetup& setup, DemoOptions options,
                                              std::string& error);
  ~DemoComputer();
  DemoComputer(const DemoComputer&) = delete;
  DemoComputer& operator=(const DemoComputer&) = delete;

  DiscoveryPorts Discovery();
  EmulatedSystem& System() { return *system_; }

  // Queues every notification of the emulated device tree to the window's thread (the tree
  // reports on the thread of the command that made a reader leave or return, while it holds the
  // emulator's lock). Stop before the window goes.
  void ForwardDeviceChanges(QtWindowSystem& window);
  void StopForwarding();

 private:
  DemoComputer(std::unique_ptr<EmulatedSystem> system, DemoOptions options);

  std::unique_ptr<EmulatedSystem> system_;
  DemoOptions options_;
  SteadyClock realClock_;
  std::optional<PacedTransport> pacedTransport_;
};

}  // namespace kq
