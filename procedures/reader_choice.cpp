#include "procedures/reader_choice.h"

#include "ports/device_text.h"

namespace kq {

const DeviceRecord* ChosenReader(const DeviceList& list, const ReaderChoice& choice) {
  if (list.records == nullptr || list.count < 1)
    return nullptr;
  const std::u16string text = Utf8ToUtf16(choice.text);
  for (int32_t i = 0; i < list.count; ++i) {
    const DeviceRecord& reader = list.records[i];
    switch (choice.by) {
      case ReaderChoice::By::kFirst:
        return &reader;
      case ReaderChoice::By::kIndex:
        if (i == choice.index)
          return &reader;
        break;
      case ReaderChoice::By::kSerial:
        if (DeviceTextView(reader.serialNumber) == text)
          return &reader;
        break;
      case ReaderChoice::By::kUsbNode:
        if (SameInstanceId(DeviceTextView(reader.usbInstanceId), text))
          return &reader;
        break;
    }
  }
  return nullptr;
}

}  // namespace kq
