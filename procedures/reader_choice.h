#pragma once

#include <cstdint>
#include <string>

#include "discovery/device_list.h"

namespace kq {

// Which attached reader a procedure works on: the first one (as the window always does), the one
// at a position of the list, the one that presents a serial number, or the one on a USB node.
struct ReaderChoice {
  enum class By : uint8_t { kFirst, kIndex, kSerial, kUsbNode };
  By by = By::kFirst;
  int32_t index = 0;
  std::string text;  // the serial number or the USB node's instance ID, UTF-8

  static ReaderChoice First() { return {}; }
  static ReaderChoice Index(int32_t index) { return {By::kIndex, index, {}}; }
  static ReaderChoice Serial(std::string serial) { return {By::kSerial, 0, std::move(serial)}; }
  static ReaderChoice UsbNode(std::string id) { return {By::kUsbNode, 0, std::move(id)}; }
};

// The reader of the list that the choice names; null when none does.
const DeviceRecord* ChosenReader(const DeviceList& list, const ReaderChoice& choice);

}  // namespace kq
