#pragma once

#include "device/command_channel.h"
#include "discovery/device_list.h"
#include "ports/device_tree.h"
#include "ports/named_mutex.h"

namespace kq {

class ReaderHold;

// What discovery needs from the platform.
struct DiscoveryPorts {
  DeviceTree& tree;
  NamedMutexFactory& mutexes;
  CommandChannel channel;
  // The reader this program holds across its procedures (see ReaderHold): discovery identifies
  // it as usual instead of listing it as busy. Null when the program holds none.
  const ReaderHold* held = nullptr;
};

// Fills an empty list with one record per attached card reader whose controller passed the
// identify step; true when at least one record was appended.
bool EnumerateDevices(const DiscoveryPorts& ports, DeviceList& list);

}  // namespace kq
