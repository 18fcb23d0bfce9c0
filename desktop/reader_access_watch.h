#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device/command_channel.h"
#include "ports/device_tree.h"
#include "res/string_table.h"

namespace kq {

// Watches discovery on the real device tree for readers it may not use: a disk that refused to
// open, or refused a vendor command, for lack of rights during the latest walk over the USB
// devices. Such a reader is attached but never listed, and the user should hear why.
//
// Discovery reaches the tree through this watch (Tree()) and reports its commands to it (it is
// the command channel's observer). Each walk begins by opening the set of USB devices, which
// forgets what the walk before found. Thread-safe.
class ReaderAccessWatch final : public CommandObserver {
 public:
  explicit ReaderAccessWatch(DeviceTree& tree);
  ~ReaderAccessWatch() override;
  ReaderAccessWatch(const ReaderAccessWatch&) = delete;
  ReaderAccessWatch& operator=(const ReaderAccessWatch&) = delete;

  DeviceTree& Tree();

  void OnCommand(std::u16string_view diskPath, const ScsiCommand& command,
                 const ScsiOutcome& outcome) override;

  // The device node that the latest walk was refused for lack of rights, e.g. "/dev/sg1".
  std::optional<std::string> DeniedNode() const;

 private:
  class WatchedTree;

  void BeginWalk();

  std::unique_ptr<WatchedTree> tree_;
  mutable std::mutex lock_;
  std::optional<std::string> deniedNode_;
};

// Why attached readers cannot be reached, as the window tells the user instead of asking for a
// reader.
enum class ReaderAccessProblem {
  kNoRights,         // a reader refused this program for lack of rights
  kNoLockDirectory,  // the session has no private folder for the readers' lock files
};

// The problem in plain words in the interface language, with what to do about it.
std::string ReaderAccessText(LanguageId language, ReaderAccessProblem problem);
// The text for a reader that refused this program for lack of rights.
std::string NoAccessText(LanguageId language);

}  // namespace kq
