#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/arguments.h"
#include "cli/parts_command.h"
#include "device/flash_id_decoding.h"
#include "device/flash_part.h"

namespace kq::cli {
namespace {

Outcome RunPartsAsJson() {
  Console console;
  console.json = true;
  return RunParts(console);
}

// The text `parts` prints, line by line.
std::vector<std::string> PartsText() {
  std::FILE* out = std::tmpfile();
  EXPECT_NE(out, nullptr);
  if (out == nullptr)
    return {};
  Console console;
  console.out = out;
  RunParts(console);
  std::rewind(out);
  std::vector<std::string> lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n')
      line.pop_back();
    lines.push_back(line);
  }
  std::fclose(out);
  return lines;
}

// "bf??2601" as the value identification reads: the first byte lowest, "??" as any byte (0).
uint32_t IdentificationValueOf(const std::string& hex) {
  uint32_t value = 0;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const std::string byte = hex.substr(i, 2);
    const uint32_t number = byte == "??" ? 0 : static_cast<uint32_t>(std::stoul(byte, nullptr, 16));
    value |= number << (4 * i);
  }
  return value;
}

TEST(PartsCommand, ListsEveryRowInOrder) {
  const Outcome outcome = RunPartsAsJson();
  EXPECT_EQ(outcome.exitStatus, kExitSuccess);
  const nlohmann::json& parts = outcome.json["parts"];
  ASSERT_EQ(parts.size(), kFlashPartCount);
  for (std::size_t row = 0; row < parts.size(); ++row)
    EXPECT_EQ(parts[row]["row"], row);
}

TEST(PartsCommand, DescribesEachKindOfRow) {
  const nlohmann::json parts = RunPartsAsJson().json["parts"];
  // A part that its answers to three opcodes identify.
  EXPECT_EQ(parts[62], nlohmann::json::parse(R"({
      "row": 62, "maker": "Winbond", "makerBytes": ["ef"], "name": "W25Q128",
      "sizeBytes": 16777216, "identifiedBy": "answers",
      "ids": {"9F": "ef4018", "90": "ef17", "AB": "ef17"}, "pageSize": 256,
      "pollMs": {"statusWrite": 10, "read": 1, "pageProgram": 1, "chipErase": 8000}})"));
  // A byte that identification does not look at; an answer longer than 0x9F reads is no answer
  // a probe sees; a part without status write has no interval for it.
  EXPECT_EQ(parts[33]["ids"], nlohmann::json({{"90", "bf??2601"}}));
  EXPECT_EQ(parts[33]["sizeBytes"], nullptr);
  EXPECT_EQ(parts[33]["pollMs"]["statusWrite"], nullptr);
  EXPECT_EQ(parts[33]["pollMs"]["chipErase"], 50);
  // A maker's row for the devices no other row names, with both bytes its maker answers with.
  EXPECT_EQ(parts[36]["identifiedBy"], "anyOtherDevice");
  EXPECT_EQ(parts[36]["makerBytes"], nlohmann::json({"7f", "9d"}));
  EXPECT_EQ(parts[36]["ids"], nlohmann::json::object());
  // The row of every maker byte no maker owns, and a row identification never picks.
  EXPECT_EQ(parts[0]["identifiedBy"], "anyOtherMaker");
  EXPECT_EQ(parts[0]["maker"], nullptr);
  EXPECT_EQ(parts[0]["makerBytes"], nlohmann::json::array());
  EXPECT_EQ(parts[2]["identifiedBy"], "never");
  EXPECT_EQ(parts[2]["ids"], nlohmann::json::object());
}

// What the list tells a person about the answers is what identification does with them.
TEST(PartsCommand, EveryListedAnswerSelectsItsRow) {
  const std::map<std::string, uint8_t> opcodes = {
      {"9F", 0x9F}, {"90", 0x90}, {"AB", 0xAB}, {"15", 0x15}};
  const Outcome outcome = RunPartsAsJson();
  for (const nlohmann::json& part : outcome.json["parts"]) {
    ASSERT_EQ(part["identifiedBy"] == "answers", !part["ids"].empty()) << part.dump();
    for (const auto& [opcode, answer] : part["ids"].items()) {
      SCOPED_TRACE("row " + part["row"].dump() + " opcode " + opcode);
      const std::string hex = answer.get<std::string>();
      EXPECT_EQ(DecodeFlashId(IdentificationValueOf(hex), opcodes.at(opcode)).index, part["row"]);
      EXPECT_EQ(part["makerBytes"][0], hex.substr(0, 2));
    }
  }
}

TEST(PartsCommand, TextIsOneLineAPartUnderAHeading) {
  const std::vector<std::string> lines = PartsText();
  ASSERT_EQ(lines.size(), kFlashPartCount + 2);
  EXPECT_EQ(lines[0].rfind("ROW  MAKER", 0), 0u) << lines[0];
  const std::string& winbond = lines[1 + 62];
  for (const char* cell : {"62 ", "Winbond", "W25Q128", "16 MiB", "9F ef4018, 90 ef17, AB ef17"})
    EXPECT_NE(winbond.find(cell), std::string::npos) << cell << " in " << winbond;
  EXPECT_NE(lines[1 + 36].find("7f or 9d, any other device"), std::string::npos) << lines[1 + 36];
  EXPECT_NE(lines[1].find("any other maker byte"), std::string::npos) << lines[1];
  EXPECT_NE(lines.back().find("milliseconds"), std::string::npos) << lines.back();
}

TEST(PartsCommand, IsACommandOfItsOwnWithTheGlobalOptions) {
  const ParsedCommandLine parsed = ParseCommandLine({"parts", "--json"});
  ASSERT_TRUE(parsed.run) << parsed.error;
  EXPECT_EQ(parsed.run->command, "parts");
  EXPECT_TRUE(parsed.run->json);
  EXPECT_NE(ParseCommandLine({"--help"}).text.find("parts"), std::string::npos);
  EXPECT_NE(ParseCommandLine({"parts", "--reader", "0"}).error.find("--reader"), std::string::npos);
}

}  // namespace
}  // namespace kq::cli
