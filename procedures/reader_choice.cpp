#include "procedures/reader_choice.h"

#include "ports/device_text.h"

namespace kq {

namespace {

bool Answers(const DeviceRecord& reader, int32_t index, const ReaderChoice& choice,
             const std::u16string& text) {
  switch (choice.by) {
    case ReaderChoice::By::kFirst:
      return index == 0;
    case ReaderChoice::By::kIndex:
      return index == choice.index;
    case ReaderChoice::By::kSerial:
      return DeviceTextView(reader.serialNumber) == text;
    case ReaderChoice::By::kUsbNode:
      return SameInstanceId(DeviceTextView(reader.usbInstanceId), text);
    case ReaderChoice::By::kPlace:
      return !text.empty() && DeviceTextView(reader.usbLocation) == text;
  }
  return false;
}

}  // namespace

const DeviceRecord* ChosenReader(const DeviceList& list, const ReaderChoice& choice) {
  if (list.records == nullptr || list.count < 1)
    return nullptr;
  const std::u16string text = Utf8ToUtf16(choice.text);
  for (int32_t i = 0; i < list.count; ++i) {
    if (Answers(list.records[i], i, choice, text))
      return &list.records[i];
  }
  return nullptr;
}

std::vector<int32_t> ReadersAnswering(const DeviceList& list, const ReaderChoice& choice) {
  std::vector<int32_t> answering;
  if (list.records == nullptr)
    return answering;
  const std::u16string text = Utf8ToUtf16(choice.text);
  for (int32_t i = 0; i < list.count; ++i) {
    if (Answers(list.records[i], i, choice, text))
      answering.push_back(i);
  }
  return answering;
}

}  // namespace kq
