#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "device/flash_part.h"
#include "emulator/emulator_file.h"
#include "system_test_support.h"

namespace kq::test {
namespace {

constexpr const char* kDesignExample = R"({
  "readers": [
    {
      "chipType": 1,
      "flash": { "row": 61, "ids": { "9F": "ef4018" }, "sizeBytes": 1048576 },
      "firmware": "old",
      "serial": "QUINTRELMP000000042",
      "persist": "reader0.bin",
      "faults": [ { "opcode": "e8", "after": 100, "count": 3 } ]
    }
  ],
  "otherUsbDevices": 1
})";

struct ValidCase {
  const char* name;
  const char* text;
  std::function<void(const EmulatorSetup&)> check;
};

class ValidEmulatorFile : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidEmulatorFile, GivesTheSetup) {
  const auto result = ParseEmulatorFile(GetParam().text, "/base");
  ASSERT_TRUE(result.ok()) << result.error;
  GetParam().check(result.setup);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ValidEmulatorFile,
    testing::Values(
        ValidCase{"DesignExample", kDesignExample,
                  [](const EmulatorSetup& setup) {
                    ASSERT_EQ(setup.readers.size(), 1u);
                    const EmulatedReaderSetup& r = setup.readers[0];
                    EXPECT_EQ(r.chipType, 1);
                    EXPECT_EQ(r.flashRow, 61u);
                    ASSERT_EQ(r.idOverrides.count(0x9F), 1u);
                    EXPECT_EQ(r.idOverrides.at(0x9F), (std::vector<uint8_t>{0xEF, 0x40, 0x18}));
                    EXPECT_EQ(r.sizeBytes, 1048576u);
                    EXPECT_EQ(r.firmware.kind, FirmwareChoice::Kind::kOld);
                    EXPECT_EQ(r.serial, "QUINTRELMP000000042");
                    EXPECT_EQ(r.persist, (std::filesystem::path("/base") / "reader0.bin").string());
                    ASSERT_EQ(r.faults.size(), 1u);
                    EXPECT_EQ(r.faults[0].opcode, 0xE8);
                    EXPECT_EQ(r.faults[0].after, 100u);
                    EXPECT_EQ(r.faults[0].count, 3u);
                    EXPECT_EQ(r.attachment, Attachment::kSimple);
                    EXPECT_EQ(setup.otherUsbDevices, 1);
                  }},
        ValidCase{"EmptyObjectIsAComputerWithoutDevices", "{}",
                  [](const EmulatorSetup& setup) {
                    EXPECT_TRUE(setup.readers.empty());
                    EXPECT_EQ(setup.otherUsbDevices, 0);
                  }},
        ValidCase{"EmptyReaderTakesTheDefaults", R"({"readers": [{}]})",
                  [](const EmulatorSetup& setup) {
                    ASSERT_EQ(setup.readers.size(), 1u);
                    const EmulatedReaderSetup& r = setup.readers[0];
                    EXPECT_EQ(r.chipType, 1);
                    EXPECT_EQ(r.flashRow, 61u);
                    EXPECT_EQ(r.sizeBytes, std::nullopt) << "the flash row decides";
                    EXPECT_EQ(r.firmware.kind, FirmwareChoice::Kind::kOld);
                    EXPECT_EQ(r.serial, "QUINTRELMP000000001");
                    EXPECT_FALSE(r.persist);
                  }},
        ValidCase{"FaultEffects",
                  R"({"readers": [{"faults": [
                      {"opcode": "e8", "effect": "power-cut-inside", "seed": 4294967295},
                      {"opcode": "e7", "effect": "power-cut-inside"},
                      {"opcode": "d0", "effect": "stop"},
                      {"opcode": "e6", "effect": "power-cut"}]}]})",
                  [](const EmulatorSetup& setup) {
                    const auto& faults = setup.readers.at(0).faults;
                    ASSERT_EQ(faults.size(), 4u);
                    EXPECT_EQ(faults[0].effect, FaultSetup::Effect::kPowerCutInside);
                    EXPECT_EQ(faults[0].seed, 4294967295u);
                    EXPECT_EQ(faults[1].effect, FaultSetup::Effect::kPowerCutInside);
                    EXPECT_EQ(faults[1].seed, 0u);
                    EXPECT_EQ(faults[2].effect, FaultSetup::Effect::kStop);
                    EXPECT_EQ(faults[3].effect, FaultSetup::Effect::kPowerCut);
                  }},
        ValidCase{"SilentOpcodeAndLowerCaseKey",
                  R"({"readers": [{"flash": {"ids": {"9f": "", "Ab": "1f"}}}]})",
                  [](const EmulatorSetup& setup) {
                    const auto& ids = setup.readers.at(0).idOverrides;
                    ASSERT_EQ(ids.size(), 2u);
                    EXPECT_EQ(ids.at(0x9F), std::nullopt);
                    EXPECT_EQ(ids.at(0xAB), (std::vector<uint8_t>{0x1F}));
                  }},
        ValidCase{"SectorStorageOfAnySectorCount",
                  R"({"readers": [{"chipType": 2, "flash": {"sizeBytes": 70144},
                                   "attachment": "composite", "firmware": "current"}]})",
                  [](const EmulatorSetup& setup) {
                    const EmulatedReaderSetup& r = setup.readers.at(0);
                    EXPECT_EQ(r.sizeBytes, 70144u);
                    EXPECT_EQ(r.attachment, Attachment::kComposite);
                    EXPECT_EQ(r.firmware.kind, FirmwareChoice::Kind::kCurrent);
                  }},
        ValidCase{"ImageFilePaths",
                  R"({"readers": [{"firmware": "images/fw.bin", "attachment": "twoSlots"},
                                  {"firmware": "blank"}]})",
                  [](const EmulatorSetup& setup) {
                    ASSERT_EQ(setup.readers.size(), 2u);
                    EXPECT_EQ(setup.readers[0].firmware.kind, FirmwareChoice::Kind::kImageFile);
                    EXPECT_EQ(setup.readers[0].firmware.imageFile,
                              (std::filesystem::path("/base") / "images/fw.bin").string());
                    EXPECT_EQ(setup.readers[0].attachment, Attachment::kTwoSlots);
                    EXPECT_EQ(setup.readers[1].firmware.kind, FirmwareChoice::Kind::kBlank);
                  }}),
    [](const testing::TestParamInfo<ValidCase>& info) { return info.param.name; });

struct BadCase {
  const char* name;
  std::string text;
  std::string error;
};

std::string OneReader(const std::string& members) {
  return R"({"readers": [{)" + members + "}]}";
}

class BadEmulatorFile : public testing::TestWithParam<BadCase> {};

TEST_P(BadEmulatorFile, IsRefusedWithOneClearLine) {
  const auto result = ParseEmulatorFile(GetParam().text, "/base");
  EXPECT_EQ(result.error, GetParam().error);
  EXPECT_EQ(result.error.find('\n'), std::string::npos);
}

const std::string kLastRow = std::to_string(kFlashPartCount - 1);
const std::string kRowRule = "readers[0].flash.row: must be an integer from 0 to " + kLastRow;
const std::string kSizeRule =
    "readers[0].flash.sizeBytes: must be a power of two from 65536 to 16777216";
const std::string kSeedRule = "readers[0].faults[0].seed: must be an integer from 0 to 4294967295";
const std::string kFirmwareRule =
    R"(readers[0].firmware: must be "old", "current", "blank" or the path of an image file)";

INSTANTIATE_TEST_SUITE_P(
    Files, BadEmulatorFile,
    testing::Values(
        BadCase{"NotJson", "{\"readers\": [\n  {\"chipType\": 1,}\n]}",
                "invalid JSON at line 2, column 18: syntax error while parsing object key - "
                "unexpected '}'; expected string literal"},
        BadCase{"Empty", "",
                "invalid JSON at line 1, column 1: syntax error while parsing value "
                "- unexpected end of input; expected '[', '{', or a literal"},
        BadCase{"TopLevelArray", "[]",
                R"(top level: must be a JSON object with "readers" and "otherUsbDevices")"},
        BadCase{"UnknownTopLevelKey", R"({"reader": []})", "reader: unknown key"},
        BadCase{"TopLevelKeyTwice", R"({"readers": [], "readers": [{}]})", "readers: given twice"},
        BadCase{"FlashRowTwice",
                R"({"readers": [{}, {"flash": {"ids": {"9F": "ef4018"}, "row": 3, "row": 4}}]})",
                "readers[1].flash.row: given twice"},
        BadCase{"MisspeltReaderKey", OneReader(R"("flsh": {})"), "readers[0].flsh: unknown key"},
        BadCase{"UnknownFlashKey", OneReader(R"("flash": {"rows": 3})"),
                "readers[0].flash.rows: unknown key"},
        BadCase{"ReadersNotAnArray", R"({"readers": {}})",
                "readers: must be an array of at most 16 readers"},
        BadCase{"ReaderNotAnObject", R"({"readers": [1]})", "readers[0]: must be an object"},
        BadCase{"ChipTypeTooLarge", OneReader(R"("chipType": 256)"),
                "readers[0].chipType: must be an integer from 0 to 255"},
        BadCase{"ChipTypeAsText", OneReader(R"("chipType": "1")"),
                "readers[0].chipType: must be an integer from 0 to 255"},
        BadCase{"RowTooLarge",
                OneReader(R"("flash": {"row": )" + std::to_string(kFlashPartCount) + "}"),
                kRowRule},
        BadCase{"RowNegative", OneReader(R"("flash": {"row": -1})"), kRowRule},
        BadCase{"RowFraction", OneReader(R"("flash": {"row": 1.5})"), kRowRule},
        BadCase{"RowHuge", OneReader(R"("flash": {"row": 1e300})"), kRowRule},
        BadCase{"FlashSizeNotAPowerOfTwo", OneReader(R"("flash": {"sizeBytes": 1000000})"),
                kSizeRule},
        BadCase{"FlashSizeTooSmall", OneReader(R"("flash": {"sizeBytes": 32768})"), kSizeRule},
        BadCase{"FlashSizeTooLarge", OneReader(R"("flash": {"sizeBytes": 33554432})"), kSizeRule},
        BadCase{"SectorStorageNotWholeSectors",
                OneReader(R"("chipType": 2, "flash": {"sizeBytes": 1000})"),
                "readers[0].flash.sizeBytes: must be a multiple of 512 from 512 to 16777216"},
        BadCase{"IdOfAReadOpcode", OneReader(R"("flash": {"ids": {"03": "ef4018"}})"),
                "readers[0].flash.ids.03: not an identification opcode: 9F, 90, AB or 15"},
        BadCase{
            "IdOddDigits", OneReader(R"("flash": {"ids": {"9F": "ef401"}})"),
            R"(readers[0].flash.ids.9F: must be up to 16 bytes in hex, e.g. "ef4018", or "" for no answer)"},
        BadCase{
            "IdNotHex", OneReader(R"("flash": {"ids": {"9F": "xyz0"}})"),
            R"(readers[0].flash.ids.9F: must be up to 16 bytes in hex, e.g. "ef4018", or "" for no answer)"},
        BadCase{
            "IdNull", OneReader(R"("flash": {"ids": {"9F": null}})"),
            R"(readers[0].flash.ids.9F: must be up to 16 bytes in hex, e.g. "ef4018", or "" for no answer)"},
        BadCase{"FirmwareEmpty", OneReader(R"("firmware": "")"), kFirmwareRule},
        BadCase{"FirmwareNotText", OneReader(R"("firmware": 1)"), kFirmwareRule},
        BadCase{"SerialNotText", OneReader(R"("serial": 42)"),
                "readers[0].serial: must be a string"},
        BadCase{"SerialTooLong", OneReader(R"("serial": ")" + std::string(65, 'S') + "\""),
                "readers[0].serial: must be at most 64 characters"},
        BadCase{"PersistEmpty", OneReader(R"("persist": "")"),
                "readers[0].persist: must be the path of a file"},
        BadCase{"PersistWithoutStorage", OneReader(R"("chipType": 3, "persist": "r.bin")"),
                "readers[0].persist: a reader of chip type 3 has no storage to keep"},
        BadCase{"TwoReadersOnePersistFile",
                R"({"readers": [{"persist": "r.bin"}, {"persist": "./r.bin"}]})",
                "readers[1].persist: readers[0] keeps its storage in the same file"},
        BadCase{
            "FaultWithoutOpcode", OneReader(R"("faults": [{"after": 1}])"),
            R"(readers[0].faults[0].opcode: missing: the opcode of the command to fail, e.g. "e8")"},
        BadCase{
            "FaultOpcodeOneDigit", OneReader(R"("faults": [{"opcode": "e"}])"),
            R"(readers[0].faults[0].opcode: must be a command opcode of two hex digits, e.g. "e8")"},
        BadCase{"FaultOnACommandTheControllerDoesNotKnow",
                OneReader(R"("faults": [{"opcode": "12"}])"),
                "readers[0].faults[0].opcode: not a command of the controller: d0, e2, e5, e6, e7 "
                "or e8 (a fault on any other would never strike)"},
        BadCase{"FaultCountZero", OneReader(R"("faults": [{"opcode": "e8", "count": 0}])"),
                "readers[0].faults[0].count: must be an integer from 1 to 4294967295"},
        BadCase{"FaultAfterNegative", OneReader(R"("faults": [{"opcode": "e8", "after": -5}])"),
                "readers[0].faults[0].after: must be an integer from 0 to 4294967295"},
        BadCase{"FaultUnknownKey", OneReader(R"("faults": [{"opcode": "e8", "times": 2}])"),
                "readers[0].faults[0].times: unknown key"},
        BadCase{"FaultEffectUnknown",
                OneReader(R"("faults": [{"opcode": "e8", "effect": "power-cut-during"}])"),
                R"(readers[0].faults[0].effect: must be "check-condition" (the reader refuses the )"
                R"(command), "power-cut" (the power goes as the command arrives), )"
                R"("power-cut-inside" (the power goes while the reader carries it out; "seed" )"
                R"(picks the half-done state) or "stop" (the tool stops as the command arrives, )"
                R"(until it is continued))"},
        BadCase{"FaultSeedTooLarge",
                OneReader(R"("faults": [{"opcode": "e8", "effect": "power-cut-inside",
                                         "seed": 4294967296}])"),
                kSeedRule},
        BadCase{
            "FaultSeedNegative",
            OneReader(R"("faults": [{"opcode": "e8", "effect": "power-cut-inside", "seed": -1}])"),
            kSeedRule},
        BadCase{
            "FaultSeedAsText",
            OneReader(R"("faults": [{"opcode": "e8", "effect": "power-cut-inside", "seed": "7"}])"),
            kSeedRule},
        BadCase{"FaultSeedOfAnotherEffect",
                OneReader(R"("faults": [{"opcode": "e8", "effect": "power-cut", "seed": 7}])"),
                R"(readers[0].faults[0].seed: only a "power-cut-inside" fault takes a seed)"},
        BadCase{"AttachmentUnknown", OneReader(R"("attachment": "double")"),
                R"(readers[0].attachment: must be "simple", "composite" or "twoSlots")"},
        BadCase{"TooManyOtherDevices", R"({"otherUsbDevices": 65})",
                "otherUsbDevices: must be an integer from 0 to 64"},
        BadCase{"TooManyReaders",
                R"({"readers": [{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}]})",
                "readers: must be an array of at most 16 readers"},
        BadCase{"SecondReaderNamed",
                R"({"readers": [{}, {"chipType": 1, "flash": {"row": )" +
                    std::to_string(kFlashPartCount) + "}}]}",
                "readers[1].flash.row: must be an integer from 0 to " + kLastRow}),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(EmulatorFile, NoPrefixOfAFileCrashesTheReader) {
  const std::string text = kDesignExample;
  for (std::size_t length = 0; length < text.size(); ++length) {
    const auto result = ParseEmulatorFile(std::string_view(text).substr(0, length), "");
    EXPECT_FALSE(result.ok()) << "prefix of " << length << " bytes";
  }
}

TEST(EmulatorFile, HostileInputGivesOneLineOfPlainText) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_EQ(ParseEmulatorFile(deep, "").error,
            R"(top level: must be a JSON object with "readers" and "otherUsbDevices")");

  const auto brokenUtf8 = ParseEmulatorFile("{\"readers\": [{\"serial\": \"\xff\xfe\"}]}", "");
  EXPECT_EQ(brokenUtf8.error.rfind("invalid JSON at line 1, column ", 0), 0u) << brokenUtf8.error;
  EXPECT_TRUE(std::all_of(brokenUtf8.error.begin(), brokenUtf8.error.end(),
                          [](char c) { return c >= 0x20 && c < 0x7F; }));

  EXPECT_EQ(ParseEmulatorFile(R"({"readers": [{"a\nb": 1}]})", "").error,
            "readers[0].a?b: unknown key");
}

TEST(EmulatorFile, RelativePathsAreTakenFromTheFilesDirectory) {
  TemporaryDirectory directory;
  const std::string file = directory.File("emulate.json");
  const std::string text = R"({"readers": [{"persist": "r0.bin", "firmware": "fw/a.bin"}]})";
  WriteFile(file, std::vector<uint8_t>(text.begin(), text.end()));

  const auto result = LoadEmulatorFile(file);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.setup.readers.at(0).persist, directory.File("r0.bin"));
  EXPECT_EQ(result.setup.readers.at(0).firmware.imageFile,
            (directory.path() / "fw/a.bin").string());
}

TEST(EmulatorFile, MissingOrOversizedFileIsRefused) {
  TemporaryDirectory directory;
  EXPECT_EQ(LoadEmulatorFile(directory.File("none.json")).error,
            "cannot read " + directory.File("none.json") + " (No such file or directory)");

  const std::string big = directory.File("big.json");
  WriteFile(big, std::vector<uint8_t>(kMaxEmulatorFileBytes + 1, ' '));
  EXPECT_EQ(LoadEmulatorFile(big).error, big + ": larger than 1048576 bytes");
}

}  // namespace
}  // namespace kq::test
