#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "device/device_record.h"
#include "ports/named_mutex.h"

namespace kq {

// The readers of one enumeration. The list owns its array and the device-mutex handle of every
// record in it; FreeDeviceList closes them, and so does the destructor for a list that was not
// freed.
struct DeviceList {
  std::unique_ptr<DeviceRecord[]> records;
  int32_t count = 0;
  int32_t capacity = 0;                              // room allocated for records
  std::vector<std::unique_ptr<NamedMutex>> mutexes;  // owners of the records' commandMutex

  DeviceList() = default;
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  ~DeviceList();

  bool Empty() const { return records == nullptr && count <= 0; }
};

// The process-wide lock that guards single changes of a DeviceList.
std::mutex& DeviceListLock();

// Closes every record's command mutex, releases the array and leaves the list empty. False (with
// count set to 0) when the list had no array. Lists of any size are released.
bool FreeDeviceList(DeviceList& list);

// Formats the name of the device mutex of a list position: "[Device0000]" for position 0.
std::string DeviceMutexName(int32_t position);
inline constexpr const char* kDiscoveryMutexName = "[Device check chip]";

}  // namespace kq
