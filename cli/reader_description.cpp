/*
 * Describes found readers. ReaderJson turns a DeviceRecord into a JSON object, with null wherever
 * the record has nothing. ReaderTable lays such objects out as aligned lines in the person's
 * language, reading only the JSON, including a "state" field that the caller may add. ReaderLabel
 * names a reader by its index, and by its serial when that is known.
 */
#include "cli/reader_description.h"

#include <algorithm>
#include <cstdio>

#include "cli/part_description.h"
#include "cli/shell_words.h"
#include "cli/text_table.h"
#include "device/flash_part_summary.h"
#include "ports/device_text.h"

namespace kq::cli {
namespace {

std::string Hex4(uint16_t value) {
  char text[8];
  // Four lower-case hex digits: 0x00ab gives "00ab".
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

nlohmann::json TextOrNull(const DeviceText& text) {
  const std::u16string_view view = DeviceTextView(text);
  // An empty device text becomes null rather than an empty string.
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

std::string StorageWords(const nlohmann::json& storage, Language language) {
  if (storage == "spi")
    return std::string(Words(language, TextId::kStorageSpi));
  if (storage == "sectors")
    return std::string(Words(language, TextId::kStorageSectors));
  return "-";
}

std::string Text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : "-";
}

// One cell per column of the table.
std::vector<std::string> Cells(const nlohmann::json& reader, Language language) {
  std::string device = Text(reader["device"]);
  // The block device, when the tree knows one, follows in parentheses.
  if (reader.contains("blockDevice") && reader["blockDevice"].is_string())
    device += " (" + reader["blockDevice"].get<std::string>() + ")";
  std::string ids = "-";
  if (reader["vendorId"].is_string())
    ids = reader["vendorId"].get<std::string>() + ":" + reader["productId"].get<std::string>();
  std::string flash = "-";
  // Only SPI readers show a flash part; a missing flashId passes kNoFlashId to FlashPartWords.
  if (reader["storage"] == "spi")
    flash = FlashPartWords(
        reader["flashId"].is_number() ? reader["flashId"].get<uint32_t>() : kNoFlashId, language);
  // A busy reader is marked busy, and a "state" string overrides that; any state other than
  // "interrupted" reads as blank.
  std::string_view state = reader["busy"].get<bool>() ? Words(language, TextId::kStateBusy) : "";
  if (reader.contains("state") && reader["state"].is_string()) {
    state = Words(language, reader["state"] == "interrupted" ? TextId::kStateInterrupted
                                                             : TextId::kStateBlank);
  }
  return {std::to_string(reader["index"].get<int>()),
          Printable(device),
          Printable(Text(reader["usbLocation"])),
          ids,
          Printable(Text(reader["serial"])),
          StorageWords(reader["storage"], language),
          flash,
          std::string(state)};
}

}  // namespace

std::string ReaderLabel(int32_t index, const DeviceRecord& reader, Language language) {
  return ReaderLabel(index, Utf16ToUtf8(DeviceTextView(reader.serialNumber)), language);
}

std::string ReaderLabel(int32_t index, const std::string& serial, Language language) {
  const std::string number = std::to_string(index);
  if (serial.empty())
    return Words(language, TextId::kReaderLabel, {{"index", number}});
  return Words(language, TextId::kReaderLabelSerial,
               {{"index", number}, {"serial", Printable(serial)}});
}

nlohmann::json ReaderJson(int32_t index, const DeviceRecord& reader, DeviceTree& tree) {
  const std::u16string_view disk = DeviceTextView(reader.diskPath);
  // device and diskPath hold the same text. The vendor, product and flash fields start as null and
  // are filled below only when the record has them.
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
  // When both ids are zero they count as unknown; otherwise both are written, even if one of them
  // is zero.
  if (reader.vendorId != 0 || reader.productId != 0) {
    json["vendorId"] = Hex4(reader.vendorId);
    json["productId"] = Hex4(reader.productId);
  }
  // A flash id is reported only for SPI storage, and the part name is added unless
  // FlashPartSummary calls it unknown.
  if (reader.flashId != kNoFlashId && reader.storage == FirmwareStorage::kSpiFlash) {
    json["flashId"] = reader.flashId;
    const std::string summary = FlashPartSummary(reader.flashId);
    if (summary != "unknown")
      json["flashPart"] = summary;
  }
  return json;
}

std::vector<std::string> ReaderTable(const nlohmann::json& readers, Language language) {
  // The "#" and "ID" headings stay untranslated, and the last heading is empty, over the state
  // column.
  std::vector<std::vector<std::string>> rows = {{"#"}};
  for (const TextId heading : {TextId::kListHeadDevice, TextId::kListHeadUsb})
    rows.front().emplace_back(Words(language, heading));
  rows.front().emplace_back("ID");
  for (const TextId heading :
       {TextId::kListHeadSerial, TextId::kListHeadStorage, TextId::kListHeadFlash})
    rows.front().emplace_back(Words(language, heading));
  rows.front().emplace_back("");
  for (const nlohmann::json& reader : readers)
    rows.push_back(Cells(reader, language));
  return AlignedLines(rows);
}

}  // namespace kq::cli
