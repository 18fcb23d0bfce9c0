/*
 * Seals and opens the tool's text records. SealRecord appends a line "check <8 hex digits>"
 * holding the CRC-32 of everything before it. OpenRecord splits a text into lines, verifies that
 * check line, and returns the first line and the field lines as views into the given text, so the
 * caller must keep the text alive while it uses them.
 */
#include "recovery/checked_record.h"

namespace kq {
namespace {

constexpr std::string_view kCheckKey = "check";

// A trailing '\n' adds no empty last line, while "a\n\nb" gives "a", "", "b"; empty text gives no
// lines.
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

}  // namespace

std::string SealRecord(std::string text) {
  char check[16];
  // "%08x" pads to eight hex digits, so 0x1a2b is written as "00001a2b".
  std::snprintf(check, sizeof check, "%08x", static_cast<unsigned>(Crc32(text)));
  // The text must already end in '\n', otherwise the check joins its last line.
  return text + std::string(kCheckKey) + ' ' + check + '\n';
}

OpenedRecord OpenRecord(std::string_view text) {
  OpenedRecord opened;
  std::vector<std::string_view> lines = Lines(text);
  // A sealed text needs at least its first line and the check line.
  if (lines.size() < 2) {
    opened.problem = "not a record of this tool";
    return opened;
  }
  // The check line covers every byte in front of it, line ends included.
  const std::string_view checkLine = lines.back();
  // For "kq\nfile a\ncheck 0000abcd\n" (25 bytes), the check line has 14 bytes, so covered = 25 −
  // 14 − 1 = 10, which is the first two lines with their line ends.
  const std::size_t covered = text.size() - checkLine.size() - (text.ends_with('\n') ? 1 : 0);
  uint32_t check = 0;
  if (!checkLine.starts_with(std::string(kCheckKey) + ' ') ||
      !ParseNumber(checkLine.substr(kCheckKey.size() + 1), 16, check) ||
      check != Crc32(text.substr(0, covered))) {
    opened.problem = "damaged: its check does not match its contents";
    return opened;
  }
  // The first line is not compared here; the caller checks it.
  opened.firstLine = lines.front();
  opened.lines.assign(lines.begin() + 1, lines.end() - 1);
  return opened;
}

}  // namespace kq
