#include "recovery/update_journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "recovery/record_text.h"

namespace kq {
namespace {

constexpr std::string_view kFirstLine = "kq4806-fwupdate update journal 1";
constexpr std::string_view kCheckKey = "check";

std::string Hex16(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
  return text;
}

std::string Hex32(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

template <typename Number>
bool ParseNumber(std::string_view text, int base, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

template <std::size_t N>
bool ParseBlock(std::string_view text, std::array<uint8_t, N>& block) {
  const auto bytes = FromHex(text);
  if (!bytes || bytes->size() != N)
    return false;
  std::copy(bytes->begin(), bytes->end(), block.begin());
  return true;
}

// Each field of the journal: its key, how it is written, and how it is read back.
struct Field {
  std::string_view key;
  std::function<std::string(const UpdateJournal&)> format;
  std::function<bool(std::string_view, UpdateJournal&)> parse;
};

Field TextField(std::string_view key, std::string UpdateJournal::*member) {
  return {key, [member](const UpdateJournal& j) { return EscapeValue(j.*member); },
          [member](std::string_view text, UpdateJournal& j) {
            auto value = UnescapeValue(text);
            if (value)
              j.*member = std::move(*value);
            return value.has_value();
          }};
}

Field IdentityField(std::string_view key, std::string ReaderIdentity::*member) {
  return {key, [member](const UpdateJournal& j) { return EscapeValue(j.reader.*member); },
          [member](std::string_view text, UpdateJournal& j) {
            auto value = UnescapeValue(text);
            if (value)
              j.reader.*member = std::move(*value);
            return value.has_value();
          }};
}

Field IdField(std::string_view key, uint16_t ReaderIdentity::*member) {
  return {key, [member](const UpdateJournal& j) { return Hex16(j.reader.*member); },
          [member](std::string_view text, UpdateJournal& j) {
            return text.size() == 4 && ParseNumber(text, 16, j.reader.*member);
          }};
}

const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      TextField("kind", &UpdateJournal::kind),
      TextField("created", &UpdateJournal::created),
      IdentityField("usb-instance", &ReaderIdentity::usbInstanceId),
      IdentityField("usb-location", &ReaderIdentity::usbLocation),
      IdField("vendor-id", &ReaderIdentity::vendorId),
      IdField("product-id", &ReaderIdentity::productId),
      IdentityField("serial", &ReaderIdentity::serial),
      IdentityField("disk", &ReaderIdentity::diskPath),
      {"write-length", [](const UpdateJournal& j) { return std::to_string(j.writeLength); },
       [](std::string_view text, UpdateJournal& j) {
         return ParseNumber(text, 10, j.writeLength);
       }},
      TextField("image-fw1", &UpdateJournal::imageFw1Version),
      TextField("image-fw2", &UpdateJournal::imageFw2Version),
      TextField("reader-fw1", &UpdateJournal::deviceFw1Version),
      TextField("reader-fw2", &UpdateJournal::deviceFw2Version),
      {"config", [](const UpdateJournal& j) { return ToHex(j.config); },
       [](std::string_view text, UpdateJournal& j) { return ParseBlock(text, j.config); }},
      {"trailer", [](const UpdateJournal& j) { return ToHex(j.trailer); },
       [](std::string_view text, UpdateJournal& j) { return ParseBlock(text, j.trailer); }},
  };
  return fields;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

ParsedJournal Refused(std::string problem) {
  return {std::nullopt, std::move(problem)};
}

}  // namespace

std::string FormatJournal(const UpdateJournal& journal) {
  std::string text(kFirstLine);
  text += '\n';
  for (const Field& field : Fields())
    text += std::string(field.key) + ' ' + field.format(journal) + '\n';
  text += std::string(kCheckKey) + ' ' + Hex32(Crc32(text)) + '\n';
  return text;
}

ParsedJournal ParseJournal(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.empty() || lines.front() != kFirstLine)
    return Refused("not an update journal of this tool");
  // The check line covers every byte in front of it, line ends included.
  const std::string_view checkLine = lines.back();
  const std::size_t covered = text.size() - checkLine.size() - (text.ends_with('\n') ? 1 : 0);
  uint32_t check = 0;
  if (!checkLine.starts_with(std::string(kCheckKey) + ' ') ||
      !ParseNumber(checkLine.substr(kCheckKey.size() + 1), 16, check) ||
      check != Crc32(text.substr(0, covered))) {
    return Refused("damaged: its check does not match its contents");
  }

  UpdateJournal journal;
  std::map<std::string_view, bool> seen;
  for (std::size_t index = 1; index + 1 < lines.size(); ++index) {
    const std::string_view line = lines[index];
    const auto space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    const auto field = std::find_if(Fields().begin(), Fields().end(),
                                    [&](const Field& f) { return f.key == key; });
    if (space == std::string_view::npos || field == Fields().end() || seen[key])
      return Refused("damaged: line " + std::to_string(index + 1) + " is not one of its fields");
    if (!field->parse(line.substr(space + 1), journal))
      return Refused("damaged: the value of " + std::string(key) + " cannot be read");
    seen[key] = true;
  }
  if (seen.size() != Fields().size())
    return Refused("damaged: fields are missing");
  if (journal.kind != kJournalKindUpdate && journal.kind != kJournalKindRestore)
    return Refused("written by another version of the tool (kind " + journal.kind + ")");
  return {std::move(journal), {}};
}

}  // namespace kq
