#include "cli/report_anonymiser.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "emulator/recorded_reads.h"
#include "image/config_checksum.h"
#include "image/section_pages.h"
#include "ports/device_text.h"

namespace kq::cli {

namespace {

using Bytes = std::vector<uint8_t>;

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Where needle occurs in text from `from` on; ASCII letters of either case match when asked.
std::size_t Find(std::string_view text, std::string_view needle, std::size_t from, bool anyCase) {
  if (!anyCase)
    return text.find(needle, from);
  const auto found =
      std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(),
                  needle.end(), [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
  return found == text.end() ? std::string_view::npos
                             : static_cast<std::size_t>(found - text.begin());
}

// "ANONYMISED000..." cut or filled to the length, unless the serial number is in it.
std::string Placeholder(std::string_view serial, std::size_t length) {
  for (const char fill : {'0', 'X', 'Y'}) {
    std::string placeholder = "ANONYMISED";
    placeholder.resize(length, fill);
    if (fill != '0')
      placeholder.assign(length, fill);
    if (Find(placeholder, serial, 0, true) == std::string::npos)
      return placeholder;
  }
  return std::string(length, 'Z');
}

Bytes Utf16LittleEndian(std::u16string_view text) {
  Bytes bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

// What replaces what in the data: the serial's UTF-8 bytes and its UTF-16 code units, each by a
// placeholder of the same size.
struct Replacements {
  Bytes ascii;
  Bytes asciiPlaceholder;
  Bytes utf16;
  Bytes utf16Placeholder;
};

void ReplaceAll(Bytes& bytes, const Bytes& needle, const Bytes& placeholder) {
  if (needle.empty())
    return;
  auto at = bytes.begin();
  while ((at = std::search(at, bytes.end(), needle.begin(), needle.end())) != bytes.end()) {
    std::copy(placeholder.begin(), placeholder.end(), at);
    at += static_cast<std::ptrdiff_t>(needle.size());
  }
}

void Replace(Bytes& bytes, const Replacements& replacements) {
  ReplaceAll(bytes, replacements.ascii, replacements.asciiPlaceholder);
  ReplaceAll(bytes, replacements.utf16, replacements.utf16Placeholder);
}

void ReplaceInText(std::string& text, std::string_view serial, const std::string& placeholder) {
  const bool anyCase = IsAscii(serial);
  std::size_t at = 0;
  while ((at = Find(text, serial, at, anyCase)) != std::string::npos) {
    text.replace(at, serial.size(), placeholder);
    at += placeholder.size();
  }
}

void ReplaceInJson(nlohmann::json& value, std::string_view serial, const std::string& placeholder) {
  if (value.is_string()) {
    ReplaceInText(value.get_ref<std::string&>(), serial, placeholder);
  } else if (value.is_structured()) {
    for (auto& element : value)
      ReplaceInJson(element, serial, placeholder);
  }
}

// One range of the storage read piece by piece: the pieces' data end to end, so that a serial
// number across two pieces is found too.
struct ReadRange {
  uint64_t address = 0;
  Bytes bytes;
  std::vector<RecordedRead> reads;

  bool Covers(uint64_t from, uint64_t length) const {
    return from >= address && from + length <= address + bytes.size();
  }
};

std::vector<ReadRange> StorageRanges(const BugReport& report) {
  const auto reads = StorageReads(report.commands, RecordedStorageReading(report));
  std::vector<ReadRange> ranges;
  for (const auto& run : ContiguousRuns(report.commands, reads)) {
    ReadRange& range = ranges.emplace_back();
    range.address = run.front().address;
    range.reads = run;
    for (const RecordedRead& read : run) {
      const Bytes& data = report.commands[read.command].data;
      range.bytes.insert(range.bytes.end(), data.begin(), data.end());
    }
  }
  return ranges;
}

void PutBack(const ReadRange& range, BugReport& report) {
  auto from = range.bytes.begin();
  for (const RecordedRead& read : range.reads) {
    Bytes& data = report.commands[read.command].data;
    std::copy_n(from, data.size(), data.begin());
    from += static_cast<std::ptrdiff_t>(data.size());
  }
}

ConfigBlock ConfigIn(const ReadRange& range) {
  ConfigBlock config{};
  std::copy_n(range.bytes.begin(), config.size(), config.begin());
  return config;
}

// The trailer keeps the configuration block's checksum: it changes by what the sum of the
// block changed, so that it matches the new block where it matched the old one.
void FollowChecksum(std::vector<ReadRange>& ranges, uint16_t change, const ConfigBlock& config) {
  const uint64_t checksumAt = kBlockSize + DeclaredSectionLength(config, kSectionFw1) +
                              DeclaredSectionLength(config, kSectionFw2) + kConfigChecksumOffset;
  for (ReadRange& range : ranges) {
    if (!range.Covers(checksumAt, 2))
      continue;
    const auto at = static_cast<std::size_t>(checksumAt - range.address);
    const auto stored = static_cast<uint16_t>(range.bytes[at] << 8 | range.bytes[at + 1]);
    const auto updated = static_cast<uint16_t>(stored + change);
    range.bytes[at] = static_cast<uint8_t>(updated >> 8);
    range.bytes[at + 1] = static_cast<uint8_t>(updated & 0xFF);
  }
}

void AnonymiseData(BugReport& report, const Replacements& replacements) {
  std::vector<ReadRange> ranges = StorageRanges(report);
  std::optional<uint16_t> change;
  ConfigBlock config{};
  for (ReadRange& range : ranges) {
    const bool holdsConfig = range.Covers(0, kBlockSize);
    const uint16_t before = holdsConfig ? ConfigChecksum(ConfigIn(range)) : 0;
    Replace(range.bytes, replacements);
    if (holdsConfig) {
      config = ConfigIn(range);
      change = static_cast<uint16_t>(ConfigChecksum(config) - before);
    }
  }
  if (change)
    FollowChecksum(ranges, *change, config);
  for (const ReadRange& range : ranges)
    PutBack(range, report);
  // What no read of the storage holds: identification answers, refused reads.
  for (RecordedCommand& command : report.commands)
    Replace(command.data, replacements);
}

}  // namespace

std::string AnonymiseReport(BugReport& report) {
  report.anonymised = true;
  const auto serialKey = report.reader.find("serial");
  if (serialKey == report.reader.end() || !serialKey->is_string() ||
      serialKey->get_ref<const std::string&>().empty()) {
    return {};
  }
  const std::string serial = serialKey->get<std::string>();
  const std::u16string serial16 = Utf8ToUtf16(serial);
  // The reader presents the UTF-16 descriptor: the placeholder takes its length.
  const std::string placeholder = Placeholder(serial, serial16.size());
  const std::string bytePlaceholder = Placeholder(serial, serial.size());
  const Replacements replacements{
      Bytes(serial.begin(), serial.end()), Bytes(bytePlaceholder.begin(), bytePlaceholder.end()),
      Utf16LittleEndian(serial16), Utf16LittleEndian(Utf8ToUtf16(placeholder))};
  AnonymiseData(report, replacements);
  ReplaceInJson(report.reader, serial, placeholder);
  ReplaceInJson(report.check, serial, placeholder);
  for (auto& [key, fact] : report.platform)
    ReplaceInText(fact, serial, placeholder);
  return placeholder;
}

std::string WhereSerialShows(std::string_view text, std::string_view serial) {
  if (serial.empty())
    return {};
  if (text.find(serial) != std::string_view::npos)
    return "as text";
  const Bytes utf16 = Utf16LittleEndian(Utf8ToUtf16(serial));
  const std::string_view utf16Text(reinterpret_cast<const char*>(utf16.data()), utf16.size());
  if (text.find(utf16Text) != std::string_view::npos)
    return "as UTF-16 text";
  for (const Bytes& bytes : {Bytes(serial.begin(), serial.end()), utf16}) {
    if (Find(text, Hex(bytes), 0, true) != std::string_view::npos)
      return "in the hex digits of the data";
  }
  return {};
}

}  // namespace kq::cli
