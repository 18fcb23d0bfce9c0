#pragma once

#include "platform/windows/win32_api.h"
#include "ports/device_tree.h"

namespace kq {

// The device-interface classes of USB devices and of disks.
inline constexpr GUID kUsbDeviceInterfaceClass = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
inline constexpr GUID kDiskInterfaceClass = {
    0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

inline const GUID& InterfaceClassGuid(InterfaceClass interfaceClass) {
  return interfaceClass == InterfaceClass::kUsbDevice ? kUsbDeviceInterfaceClass
                                                      : kDiskInterfaceClass;
}

}  // namespace kq
