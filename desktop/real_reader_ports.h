#pragma once

#include <optional>
#include <string>

#include "desktop/reader_access_watch.h"
#include "discovery/enumerate_devices.h"
#include "platform/common/steady_clock.h"
#include "platform/linux/named_mutex_linux.h"
#include "platform/linux/sg_transport.h"
#include "platform/linux/sysfs_device_tree.h"

namespace kq {

// The readers of this computer: the sysfs device tree, SG_IO pass-through, lock-file mutexes and
// real time, watched for readers the user has no rights to.
class RealReaderPorts {
 public:
  RealReaderPorts();

  DiscoveryPorts Discovery();

  // Why attached readers could not be reached; nothing when there is no such reason and simply
  // no reader is attached.
  std::optional<ReaderAccessProblem> AccessProblem() const;

 private:
  SysfsDeviceTree tree_;
  LockFileMutexFactory mutexes_;
  SgIoTransport transport_;
  SteadyClock clock_;
  ReaderAccessWatch watch_;
};

}  // namespace kq
