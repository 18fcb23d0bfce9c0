/*
 * Describes the rows of kFlashPartRows as JSON for `parts --json` and as an aligned text table,
 * and gives a short maker-and-size phrase for one flashId. PartJson is the source for both:
 * PartTable builds its cells from that JSON, not from the rows, so null or absent values appear as
 * "-". The JSON keeps English names and the fixed identifiedBy keys. Names and identification are
 * put into the person's language only in the table.
 */
#include "cli/part_description.h"

#include <cstdio>

#include "cli/text_table.h"
#include "device/flash_id_answer.h"
#include "device/flash_part_summary.h"

namespace kq::cli {
namespace {

// Two lower-case hex digits of the low byte only: 0x1EF gives "ef".
std::string Hex2(uint32_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02x", value & 0xFF);
  return text;
}

// The key of an answer: the opcode as the emulator file writes it ("9F").
std::string OpcodeKey(uint8_t opcode) {
  // Upper-case, unlike Hex2, to match the emulator file's keys: 0x9F gives "9F".
  char text[4];
  std::snprintf(text, sizeof text, "%02X", opcode);
  return text;
}

nlohmann::json MakerBytes(FlashMaker maker) {
  nlohmann::json bytes = nlohmann::json::array();
  // An unknown maker yields an empty array; a known maker can match several codes, and each one is
  // listed.
  for (const FlashMakerCode& code : kFlashMakerCodes) {
    if (maker != FlashMaker::kUnknown && code.maker == maker)
      bytes.push_back(Hex2(code.code));
  }
  return bytes;
}

// An answer in hex from the maker byte on, "??" for a byte identification does not look at:
// "ef4018", "bf??2601".
std::string AnswerText(const IdentificationAnswer& answer, const DeviceIdBytes& device) {
  std::string text = Hex2(answer[0]);
  for (uint32_t i = 0; i + 2 <= device.Length(); ++i)
    text += device.compared[i] ? Hex2(answer[i + 1]) : "??";
  return text;
}

// The answers a probe can see that select the row, by opcode.
nlohmann::json Answers(uint32_t index) {
  nlohmann::json answers = nlohmann::json::object();
  const FlashPartRow& row = kFlashPartRows[index];
  // A catch-all row is picked when nothing else matches, so it has no answers of its own.
  if (row.id.anyOtherDevice)
    return answers;
  for (uint8_t opcode : kIdOpcodes) {
    // An opcode for which StatedIdAnswer gives nothing is left out of the object.
    if (const auto answer = StatedIdAnswer(index, opcode))
      answers[OpcodeKey(opcode)] = AnswerText(*answer, row.id.For(opcode));
  }
  return answers;
}

const char* IdentifiedBy(uint32_t index) {
  const FlashPartRow& row = kFlashPartRows[index];
  if (row.id.anyOtherDevice)
    return row.maker == FlashMaker::kUnknown ? "anyOtherMaker" : "anyOtherDevice";
  return RowIsIdentifiable(index) ? "answers" : "never";
}

// The status-poll interval after a command; none for a command the part does not have.
nlohmann::json PollMs(const FlashCommand& command) {
  // Opcode 0 marks a command the part lacks; its interval becomes JSON null, which shows as "-" in
  // the table.
  if (command.opcode == 0)
    return nullptr;
  return command.waitMs;
}

std::string Text(const nlohmann::json& value) {
  if (value.is_string())
    return value.get<std::string>();
  if (value.is_number())
    return std::to_string(value.get<uint32_t>());
  // Anything that is neither a string nor a number, null included, shows as "-".
  return "-";
}

std::string Joined(const nlohmann::json& texts, const std::string& separator) {
  std::string joined;
  // The separator goes only between items: ["c2","ef"] joined with "/" gives "c2/ef".
  for (const nlohmann::json& text : texts)
    joined += (joined.empty() ? "" : separator) + text.get<std::string>();
  return joined;
}

std::string IdentificationWords(const nlohmann::json& part, Language language) {
  // Dispatches on the fixed English keys that IdentifiedBy writes, not on translated text.
  const std::string by = part["identifiedBy"].get<std::string>();
  if (by == "anyOtherMaker")
    return std::string(Words(language, TextId::kAnyOtherMaker));
  if (by == "anyOtherDevice") {
    return Words(
        language, TextId::kAnyOtherDevice,
        {{"makers", Joined(part["makerBytes"], std::string(Words(language, TextId::kOr)))}});
  }
  if (by == "never")
    return "-";
  std::string words;
  for (uint8_t opcode : kIdOpcodes) {
    const std::string key = OpcodeKey(opcode);
    if (part["ids"].contains(key))
      words += (words.empty() ? "" : ", ") + key + " " + part["ids"][key].get<std::string>();
  }
  return words;
}

// The rows that stand for no one part are named in words ("other Macronix parts"); a part's own
// name stays as its maker writes it.
std::string NameWords(const nlohmann::json& part, Language language) {
  const std::string name = Text(part["name"]);
  const std::string maker = Text(part["maker"]);
  // Rows that stand for no single part carry English names; comparing with the English words finds
  // them so they can be shown in the person's language. The per-maker name matches only with the
  // maker filled in.
  if (name == Words(Language::kEnglish, TextId::kPartUnknownMaker))
    return std::string(Words(language, TextId::kPartUnknownMaker));
  if (name == Words(Language::kEnglish, TextId::kPartNeverIdentified))
    return std::string(Words(language, TextId::kPartNeverIdentified));
  if (name == Words(Language::kEnglish, TextId::kPartOthersOfMaker, {{"maker", maker}}))
    return Words(language, TextId::kPartOthersOfMaker, {{"maker", maker}});
  return name;
}

std::vector<std::string> Cells(const nlohmann::json& part, Language language) {
  const nlohmann::json& size = part["sizeBytes"];
  const nlohmann::json& poll = part["pollMs"];
  return {Text(part["row"]),
          Text(part["maker"]),
          NameWords(part, language),
          size.is_null() ? "-" : FlashSizeText(size.get<uint32_t>()),
          IdentificationWords(part, language),
          Text(part["pageSize"]),
          Text(poll["statusWrite"]),
          Text(poll["read"]),
          Text(poll["pageProgram"]),
          Text(poll["chipErase"])};
}

}  // namespace

std::string FlashPartWords(uint32_t flashId, Language language) {
  // An index past the table, or a row whose maker is unknown, gives the unknown words before the
  // row is read.
  if (flashId >= kFlashPartRows.size() || kFlashPartRows[flashId].maker == FlashMaker::kUnknown)
    return std::string(Words(language, TextId::kFlashUnknown));
  const FlashPartRow& row = kFlashPartRows[flashId];
  const std::string size = row.sizeBytes == kUnknownSize
                               ? std::string(Words(language, TextId::kSizeUnknown))
                               : FlashSizeText(row.sizeBytes);
  return Words(language, TextId::kMakerAndSize, {{"maker", MakerName(row.maker)}, {"size", size}});
}

nlohmann::json PartJson(uint32_t index) {
  const FlashPartRow& row = kFlashPartRows[index];
  const std::string_view maker = MakerName(row.maker);
  return {{"row", index},
          {"maker", maker.empty() ? nlohmann::json(nullptr) : nlohmann::json(maker)},
          {"makerBytes", MakerBytes(row.maker)},
          {"name", row.name},
          {"sizeBytes",
           row.sizeBytes == kUnknownSize ? nlohmann::json(nullptr) : nlohmann::json(row.sizeBytes)},
          {"identifiedBy", IdentifiedBy(index)},
          {"ids", Answers(index)},
          {"pageSize", row.pageSize},
          {"pollMs",
           {{"statusWrite", PollMs(row.writeStatus)},
            {"read", PollMs(row.read)},
            {"pageProgram", PollMs(row.pageProgram)},
            {"chipErase", PollMs(row.chipErase)}}}};
}

std::vector<std::string> PartTable(const nlohmann::json& parts, Language language) {
  std::vector<std::vector<std::string>> rows(1);
  for (const TextId heading :
       {TextId::kPartsHeadRow, TextId::kPartsHeadMaker, TextId::kPartsHeadPart,
        TextId::kPartsHeadSize, TextId::kPartsHeadIdentification, TextId::kPartsHeadPage,
        TextId::kPartsHeadStatus, TextId::kPartsHeadRead, TextId::kPartsHeadProgram,
        TextId::kPartsHeadErase}) {
    rows.front().emplace_back(Words(language, heading));
  }
  for (const nlohmann::json& part : parts)
    rows.push_back(Cells(part, language));
  std::vector<std::string> lines = AlignedLines(rows);
  // The note on the poll columns follows the aligned rows, outside them, so it does not widen any
  // column.
  lines.emplace_back(Words(language, TextId::kPollColumns));
  return lines;
}

}  // namespace kq::cli
