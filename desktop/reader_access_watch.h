#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/linux/sg_transport.h"
#include "ports/device_tree.h"
#include "ports/scsi_transport.h"

namespace kq {

// Watches discovery on the real device tree for readers it may not open: a disk that refused
// to open, or refused a vendor command, for lack of rights during the latest walk over the USB
// devices. Such a reader is attached but never listed, and the user should hear why.
//
// Discovery reaches the tree and the transport through this watch (Tree(), Transport()). Each
// walk begins by opening the set of USB devices, which forgets what the walk before found.
// Thread-safe.
class ReaderAccessWatch {
 public:
  // lastFailure tells the transport's most recent failure, looked at right after a failed open
  // or command.
  using LastFailure = std::function<std::optional<SgIoFailure>()>;

  ReaderAccessWatch(DeviceTree& tree, ScsiTransport& transport, LastFailure lastFailure);
  ~ReaderAccessWatch();
  ReaderAccessWatch(const ReaderAccessWatch&) = delete;
  ReaderAccessWatch& operator=(const ReaderAccessWatch&) = delete;

  DeviceTree& Tree();
  ScsiTransport& Transport();

  // The device node that the latest walk was refused for lack of rights, e.g. "/dev/sg1".
  std::optional<std::string> DeniedNode() const;

 private:
  class WatchedTree;
  class WatchedTransport;
  class WatchedDevice;

  void BeginWalk();
  void NoteFailure();

  LastFailure lastFailure_;
  std::unique_ptr<WatchedTree> tree_;
  std::unique_ptr<WatchedTransport> transport_;
  mutable std::mutex lock_;
  std::optional<std::string> deniedNode_;
};

// What the window says instead of asking for a reader when it lacks the rights to one.
std::string NoAccessText(const std::string& deviceNode);

}  // namespace kq
