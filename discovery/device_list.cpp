#include "discovery/device_list.h"

#include <cstdio>
#include <string>

namespace kq {

std::mutex& DeviceListLock() {
  static std::mutex lock;
  return lock;
}

DeviceList::~DeviceList() {
  if (records != nullptr || count != 0)
    FreeDeviceList(*this);
}

bool FreeDeviceList(DeviceList& list) {
  std::lock_guard hold(DeviceListLock());
  if (list.records == nullptr) {
    list.count = 0;
    list.mutexes.clear();
    return false;
  }
  for (int32_t i = 0; i < list.count && i < list.capacity; ++i) {
    list.records[i].commandMutex = nullptr;
  }
  list.mutexes.clear();
  list.records.reset();
  list.count = 0;
  list.capacity = 0;
  return true;
}

std::string DeviceMutexName(int32_t position) {
  char name[32];
  std::snprintf(name, sizeof name, "[Device%04d]", static_cast<int>(position));
  return name;
}

}  // namespace kq
