#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/record_text.h"

namespace kq {

// The tool's text records (journals, backup descriptions): a first line naming the format, one
// "key value" line per field, and a last line "check <crc32>" over every byte in front of it, so
// that a record is read whole and unchanged or not at all.

// One field of a record of type Record: its key, how its value is written and read back.
template <typename Record>
struct RecordField {
  std::string_view key;
  std::function<std::string(const Record&)> format;
  std::function<bool(std::string_view, Record&)> parse;
};

// The record's text: the first line, the fields in order, and the check line.
template <typename Record>
std::string FormatRecord(std::string_view firstLine, const std::vector<RecordField<Record>>& fields,
                         const Record& record);

// The lines between the first line and the check line of a sealed text, or why it is not one.
struct OpenedRecord {
  std::string_view firstLine;
  std::vector<std::string_view> lines;
  std::string problem;  // empty when the text is whole
};
OpenedRecord OpenRecord(std::string_view text);

// Reads the lines into the record: every field exactly once, nothing else. Empty on success, else
// why not.
template <typename Record>
std::string ParseFields(const std::vector<std::string_view>& lines,
                        const std::vector<RecordField<Record>>& fields, Record& record);

std::string SealRecord(std::string text);

template <typename Number>
bool ParseNumber(std::string_view text, int base, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Field makers over an accessor `access(record)` that returns a reference to the member.
template <typename Record, typename Access>
RecordField<Record> TextField(std::string_view key, Access access) {
  return {key, [access](const Record& r) { return EscapeValue(access(r)); },
          [access](std::string_view text, Record& r) {
            auto value = UnescapeValue(text);
            if (value)
              access(r) = std::move(*value);
            return value.has_value();
          }};
}

template <typename Record, typename Access>
RecordField<Record> DecimalField(std::string_view key, Access access) {
  return {key, [access](const Record& r) { return std::to_string(access(r)); },
          [access](std::string_view text, Record& r) { return ParseNumber(text, 10, access(r)); }};
}

template <typename Record, typename Access>
RecordField<Record> Hex16Field(std::string_view key, Access access) {
  return {key,
          [access](const Record& r) {
            char text[8];
            std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(access(r)));
            return std::string(text);
          },
          [access](std::string_view text, Record& r) {
            return text.size() == 4 && ParseNumber(text, 16, access(r));
          }};
}

template <typename Record, typename Access>
RecordField<Record> BlockField(std::string_view key, Access access) {
  return {key, [access](const Record& r) { return ToHex(access(r)); },
          [access](std::string_view text, Record& r) {
            auto& block = access(r);
            const auto bytes = FromHex(text);
            if (!bytes || bytes->size() != block.size())
              return false;
            std::copy(bytes->begin(), bytes->end(), block.begin());
            return true;
          }};
}

template <typename Record>
std::string FormatRecord(std::string_view firstLine, const std::vector<RecordField<Record>>& fields,
                         const Record& record) {
  std::string text(firstLine);
  text += '\n';
  for (const RecordField<Record>& field : fields)
    text += std::string(field.key) + ' ' + field.format(record) + '\n';
  return SealRecord(std::move(text));
}

template <typename Record>
std::string ParseFields(const std::vector<std::string_view>& lines,
                        const std::vector<RecordField<Record>>& fields, Record& record) {
  std::vector<bool> seen(fields.size(), false);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    const auto space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    std::size_t field = 0;
    while (field < fields.size() && fields[field].key != key)
      ++field;
    if (space == std::string_view::npos || field == fields.size() || seen[field])
      return "damaged: line " + std::to_string(index + 2) + " is not one of its fields";
    if (!fields[field].parse(line.substr(space + 1), record))
      return "damaged: the value of " + std::string(key) + " cannot be read";
    seen[field] = true;
  }
  for (bool got : seen) {
    if (!got)
      return "damaged: fields are missing";
  }
  return {};
}

}  // namespace kq
