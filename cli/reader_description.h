#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_texts.h"
#include "device/device_record.h"
#include "ports/device_tree.h"

namespace kq::cli {

// How results name a reader: "reader 1 (serial 0123456789AB)", in the person's language.
std::string ReaderLabel(int32_t index, const DeviceRecord& reader,
                        Language language = Language::kEnglish);
// The same from the index and the serial number the reader presents (none: empty).
std::string ReaderLabel(int32_t index, const std::string& serial, Language language);

// Everything the tool knows of a reader without reading its firmware, as `list --json` gives it
// and as every result names the reader it used: index, device (and its block device on Linux),
// disk path, USB location, vendor and product ids (four hex digits), serial number, storage
// ("spi", "sectors", or null), flash part (maker and size, or null), busy.
nlohmann::json ReaderJson(int32_t index, const DeviceRecord& reader, DeviceTree& tree);

// The readers of `list` as a table of aligned columns, a heading line first.
std::vector<std::string> ReaderTable(const nlohmann::json& readers,
                                     Language language = Language::kEnglish);

}  // namespace kq::cli
