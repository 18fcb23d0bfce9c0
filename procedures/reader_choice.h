#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/device_list.h"

namespace kq {

// Which attached reader a procedure works on: the first one (as the window always does), the one
// at a position of the list, the one that presents a serial number, the one on a USB node, or the
// one plugged in at a place (its port path).
struct ReaderChoice {
  enum class By : uint8_t { kFirst, kIndex, kSerial, kUsbNode, kPlace };
  By by = By::kFirst;
  int32_t index = 0;
  std::string text;  // the serial number, the USB node's instance ID or the place, UTF-8
  // For a reader without its signature: the id of the journal the person chose as its own, when
  // several may be or the one that may be is not this run's to apply by itself. Empty: the host
  // is asked.
  std::string journal;

  static ReaderChoice First() { return {}; }
  static ReaderChoice Index(int32_t index) { return {By::kIndex, index, {}, {}}; }
  static ReaderChoice Serial(std::string serial) { return {By::kSerial, 0, std::move(serial), {}}; }
  static ReaderChoice UsbNode(std::string id) { return {By::kUsbNode, 0, std::move(id), {}}; }
  static ReaderChoice Place(std::string place) { return {By::kPlace, 0, std::move(place), {}}; }
};

// The reader of the list that the choice names; null when none does. A serial number or place
// that several readers answer to names the first of them: see ReadersAnswering.
const DeviceRecord* ChosenReader(const DeviceList& list, const ReaderChoice& choice);
// The positions of the readers of the list the choice names.
std::vector<int32_t> ReadersAnswering(const DeviceList& list, const ReaderChoice& choice);

}  // namespace kq
