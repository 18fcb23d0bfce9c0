#include "discovery/enumerate_devices.h"

#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "discovery/candidate_walk.h"
#include "discovery/disk_interface.h"
#include "discovery/identify_step.h"
#include "discovery/reader_hold.h"
#include "discovery/reader_use_lock.h"
#include "ports/device_text.h"

namespace kq {

namespace {

// Releases everything a list holds, the device mutex of every record included. The caller holds
// the list lock.
void EmptyListLocked(DeviceList& list) {
  list.mutexes.clear();
  list.records.reset();
  list.count = 0;
  list.capacity = 0;
}

void EmptyList(DeviceList& list) {
  std::lock_guard hold(DeviceListLock());
  EmptyListLocked(list);
}

// Gives the list room for `room` records, all zero, and for their device-mutex handles, so
// that appending later never allocates. Whatever the list held before is released: callers hand
// in an empty list, and one that forgot to free its list must neither leak the earlier handles
// nor see the earlier records again. False, with an empty list, when the memory cannot be had.
bool AllocateRecords(DeviceList& list, uint32_t room) {
  std::unique_ptr<DeviceRecord[]> records(new (std::nothrow) DeviceRecord[room]());
  std::vector<std::unique_ptr<NamedMutex>> mutexes;
  if (records) {
    try {
      mutexes.reserve(room);
    } catch (const std::bad_alloc&) {
      records.reset();
    }
  }
  std::lock_guard hold(DeviceListLock());
  EmptyListLocked(list);
  if (!records)
    return false;
  list.records = std::move(records);
  list.mutexes = std::move(mutexes);
  list.capacity = static_cast<int32_t>(room);
  return true;
}

bool ReadUsbIdentity(DeviceTree& tree, const DeviceInfoSet& usbSet, uint32_t element,
                     DeviceRecord& record) {
  const auto instanceId = usbSet.InstanceId(element);
  if (!instanceId || !SetDeviceText(record.usbInstanceId, *instanceId))
    return false;
  if (const auto identity = tree.UsbIdentity(*instanceId)) {
    // Texts that do not fit stay empty: they only name the reader, nothing depends on them.
    SetDeviceText(record.usbLocation, identity->location);
    SetDeviceText(record.serialNumber, identity->serial);
    record.vendorId = identity->vendorId;
    record.productId = identity->productId;
  }
  return true;
}

bool HeldByThisProgram(const DiscoveryPorts& ports, const DeviceRecord& record) {
  return ports.held != nullptr && ports.held->held() &&
         SameInstanceId(ports.held->usbInstanceId(), DeviceTextView(record.usbInstanceId));
}

bool DiskClaimedElsewhere(const DiscoveryPorts& ports, const DeviceRecord& record) {
  const OpenedDisk probe = ports.channel.transport.Open(DeviceTextView(record.diskPath));
  return probe.device == nullptr && probe.failure.failure == ScsiFailure::kBusy;
}

// Looks for the disk of `candidate`, and keeps its path only when the controller behind it
// passes the identify step.
void FillFromCandidate(const DiscoveryPorts& ports, DeviceRecord& record,
                       std::u16string_view candidate) {
  if (!DeviceTextEmpty(record.diskPath))
    return;
  const auto diskPath = FindDiskInterfacePath(ports.tree, candidate);
  if (!diskPath || !SetDeviceText(record.diskPath, *diskPath))
    return;
  // A reader that another procedure is checking or updating gets no command from here: it is
  // listed as busy, as it is. So is one whose disk another program has claimed (a program of
  // another user, whose locks this one does not see).
  if (!HeldByThisProgram(ports, record)) {
    const ReaderUseLock inUse(ports.mutexes, DeviceTextView(record.usbInstanceId), 0);
    if (inUse.heldElsewhere() || DiskClaimedElsewhere(ports, record)) {
      record.busy = true;
      return;
    }
  }
  if (!RunIdentifyStep(ports.channel, record))
    record.diskPath.fill(0);
}

// Discoveries in this and in other running instances of the tool take turns with their
// commands through the discovery mutex, which stands in the working record for one candidate.
void TryCandidate(const DiscoveryPorts& ports, DeviceRecord& record,
                  std::u16string_view candidate) {
  const auto discoveryMutex = ports.mutexes.OpenOrCreate(kDiscoveryMutexName);
  if (!discoveryMutex)
    return;
  record.commandMutex = discoveryMutex.get();
  FillFromCandidate(ports, record, candidate);
  record.commandMutex = nullptr;
}

void FindReaderDisk(const DiscoveryPorts& ports, DeviceRecord& record) {
  const std::u16string usbInstanceId(DeviceTextView(record.usbInstanceId));
  WalkCandidates(ports.tree, usbInstanceId, [&](std::u16string_view candidate) {
    TryCandidate(ports, record, candidate);
    return DeviceTextEmpty(record.diskPath);
  });
}

// Copies an accepted record into the list with the device mutex of its position. False when that
// mutex can be neither opened nor created: the list is then emptied and every handle closed.
bool AppendRecord(const DiscoveryPorts& ports, DeviceList& list, const DeviceRecord& accepted) {
  std::lock_guard hold(DeviceListLock());
  if (list.count < 0 || list.count >= list.capacity)
    return true;  // no room: never overrun
  auto deviceMutex = ports.mutexes.OpenOrCreate(DeviceMutexName(list.count));
  if (!deviceMutex) {
    EmptyListLocked(list);
    return false;
  }
  DeviceRecord& slot = list.records[list.count];
  slot = accepted;
  slot.commandMutex = deviceMutex.get();
  list.mutexes.push_back(std::move(deviceMutex));
  ++list.count;
  return true;
}

}  // namespace

bool EnumerateDevices(const DiscoveryPorts& ports, DeviceList& list) {
  const uint32_t usbCount = CountPresentInterfaces(ports.tree, InterfaceClass::kUsbDevice);
  if (usbCount == 0)
    return false;
  if (!AllocateRecords(list, usbCount))
    return false;

  auto usbSet = ports.tree.OpenSet(InterfaceClass::kUsbDevice, /*currentProfileOnly=*/true);
  if (!usbSet) {
    EmptyList(list);
    return false;
  }
  for (uint32_t element = 0; element < usbCount; ++element) {
    DeviceRecord working{};
    if (!ReadUsbIdentity(ports.tree, *usbSet, element, working))
      continue;
    FindReaderDisk(ports, working);
    if (DeviceTextEmpty(working.diskPath))
      continue;
    if (!AppendRecord(ports, list, working))
      return false;
  }
  usbSet.reset();

  if (list.count >= 1)
    return true;
  EmptyList(list);
  return false;
}

}  // namespace kq
