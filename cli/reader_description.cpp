#include "cli/reader_description.h"

#include <algorithm>
#include <cstdio>

#include "cli/shell_words.h"
#include "cli/text_table.h"
#include "device/flash_part_summary.h"
#include "ports/device_text.h"

namespace kq::cli {
namespace {

std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

nlohmann::json TextOrNull(const DeviceText& text) {
  const std::u16string_view view = DeviceTextView(text);
  if (view.empty())
    return nullptr;
  return Utf16ToUtf8(view);
}

nlohmann::json StorageName(const DeviceRecord& reader) {
  if (reader.busy)
    return nullptr;  // discovery sent a busy reader nothing
  switch (reader.storage) {
    case FirmwareStorage::kSpiFlash:
      return "spi";
    case FirmwareStorage::kSectors:
      return "sectors";
    case FirmwareStorage::kNone:
      break;
  }
  return nullptr;
}

std::string StorageWords(const nlohmann::json& storage) {
  if (storage == "spi")
    return "SPI flash";
  if (storage == "sectors")
    return "sector storage";
  return "-";
}

std::string Text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : "-";
}

// One cell per column of the table.
std::vector<std::string> Cells(const nlohmann::json& reader) {
  std::string device = Text(reader["device"]);
  if (reader.contains("blockDevice") && reader["blockDevice"].is_string())
    device += " (" + reader["blockDevice"].get<std::string>() + ")";
  std::string ids = "-";
  if (reader["vendorId"].is_string())
    ids = reader["vendorId"].get<std::string>() + ":" + reader["productId"].get<std::string>();
  std::string flash = "-";
  if (reader["storage"] == "spi")
    flash = reader["flashPart"].is_string() ? reader["flashPart"].get<std::string>() : "unknown";
  std::string state = reader["busy"].get<bool>() ? "busy" : "";
  if (reader.contains("state") && reader["state"].is_string())
    state = reader["state"] == "interrupted" ? "interrupted: `check` tells more" : "blank";
  return {std::to_string(reader["index"].get<int>()),
          Printable(device),
          Printable(Text(reader["usbLocation"])),
          ids,
          Printable(Text(reader["serial"])),
          StorageWords(reader["storage"]),
          flash,
          state};
}

}  // namespace

std::string ReaderLabel(int32_t index, const DeviceRecord& reader) {
  std::string label = "reader " + std::to_string(index);
  const std::u16string_view serial = DeviceTextView(reader.serialNumber);
  if (!serial.empty())
    label += " (serial " + Printable(Utf16ToUtf8(serial)) + ")";
  return label;
}

nlohmann::json ReaderJson(int32_t index, const DeviceRecord& reader, DeviceTree& tree) {
  const std::u16string_view disk = DeviceTextView(reader.diskPath);
  nlohmann::json json = {{"index", index},
                         {"device", Utf16ToUtf8(disk)},
                         {"diskPath", Utf16ToUtf8(disk)},
                         {"usbLocation", TextOrNull(reader.usbLocation)},
                         {"vendorId", nullptr},
                         {"productId", nullptr},
                         {"serial", TextOrNull(reader.serialNumber)},
                         {"storage", StorageName(reader)},
                         {"flashPart", nullptr},
                         {"flashId", nullptr},
                         {"chipType", reader.chipType},
                         {"accessMode", reader.accessMode},
                         {"busy", reader.busy}};
  if (const auto block = tree.BlockDevice(disk))
    json["blockDevice"] = Utf16ToUtf8(*block);
  if (reader.vendorId != 0 || reader.productId != 0) {
    json["vendorId"] = Hex4(reader.vendorId);
    json["productId"] = Hex4(reader.productId);
  }
  if (reader.flashId != kNoFlashId && reader.storage == FirmwareStorage::kSpiFlash) {
    json["flashId"] = reader.flashId;
    const std::string summary = FlashPartSummary(reader.flashId);
    if (summary != "unknown")
      json["flashPart"] = summary;
  }
  return json;
}

std::vector<std::string> ReaderTable(const nlohmann::json& readers) {
  std::vector<std::vector<std::string>> rows = {
      {"#", "DEVICE", "USB", "ID", "SERIAL", "STORAGE", "FLASH", ""}};
  for (const nlohmann::json& reader : readers)
    rows.push_back(Cells(reader));
  return AlignedLines(rows);
}

}  // namespace kq::cli
