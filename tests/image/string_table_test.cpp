#include "res/string_table.h"

#include <gtest/gtest.h>

#include "res/embedded_resources.h"

namespace kq {
namespace {

constexpr LanguageId kGerman = 1031;

struct LookupCase {
  LanguageId language;
  MessageId id;
  std::optional<std::string> text;
};

TEST(StringTableTest, LooksUpEachLanguage) {
  const std::string updateComplete = "アップデート完了";
  const LookupCase cases[] = {
      {kLanguageEnglishUs, msg::kConnectDevice, "Please connect an USB device."},
      {kLanguageEnglishUs, msg::kOldFirmware,
       "The FW in the device is an older version. Please run the firmware update. \r\nDuring "
       "the update process, do not remove the device from the computer."},
      {kLanguageEnglishUs, msg::kDeviceNotFound,
       "Can't Find the device!\nPlease Check the device."},
      {kLanguageJapanese, msg::kOldFirmware,
       "接続中製品のFWは旧バージョンです。FWアップデートを実行してください。\r\n"
       "※注意※\u3000アップデート作業中は、接続中の機器を取り外さないでください。\r\n"
       "故障の原因となります。"},
      {kLanguageJapanese, msg::kUpToDate, "接続している製品のFWは最新です。"},
      {kLanguageJapanese, msg::kConnectDevice, "該当製品を接続してください"},
      {kLanguageJapanese, msg::kFwIsLatest, "FW is latest."},
      {kLanguageJapanese, msg::kBlockReadFailed, "EEPROM read failure!"},
      {kLanguageChineseTaiwan, msg::kFwIsLatest, "韌體為最新版本"},
      {kLanguageChineseTaiwan, msg::kOldFirmware,
       "裝置中為較舊的韌體版本, 請執行韌體更新\r\n更新過程中請勿從電腦拔除裝置"},
      {kLanguageChineseTaiwan, msg::kUpToDate, "裝置中的韌體已經是最新版本"},
      {kLanguageChineseTaiwan, msg::kConnectDevice, "請插入USB裝置"},
      {kLanguageChineseTaiwan, msg::kDeviceNotFound, "找不到裝置!\n請檢查裝置"},
      {kLanguageChineseTaiwan, msg::kSectionReadFailed, "讀取錯誤!"},
      {kLanguageChineseTaiwan, msg::kNewChip, "空晶片!"},
      // Only Japanese has the block of 528, so every language reads it from there.
      {kLanguageEnglishUs, msg::kUpdateComplete, updateComplete},
      {kLanguageChineseTaiwan, msg::kUpdateComplete, updateComplete},
      {kLanguageJapanese, msg::kUpdateComplete, updateComplete},
      {kGerman, msg::kUpdateComplete, updateComplete},
      // A language the program lacks reads English.
      {kGerman, msg::kUpToDate, "The FW in the device is the latest version."},
      // An id missing from the chosen block gives nothing, even where another language has it.
      {kLanguageEnglishUs, 103, std::nullopt},
      {kLanguageJapanese, 529, std::nullopt},
      {kLanguageEnglishUs, 1, std::nullopt},
      {kLanguageEnglishUs, -16, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadStringFor(c.language, c.id), c.text) << c.language << " " << c.id;
  }
}

TEST(StringTableTest, EveryMessageExistsInEveryLanguage) {
  const MessageId ids[] = {102, 104, 105, 109, 288, 420, 442, 445, 448, 483, 514, 526, 527, 528};
  for (LanguageId language : {kLanguageChineseTaiwan, kLanguageEnglishUs, kLanguageJapanese}) {
    for (MessageId id : ids) {
      const auto text = LoadStringFor(language, id);
      ASSERT_TRUE(text.has_value()) << language << " " << id;
      EXPECT_FALSE(text->empty());
    }
  }
}

TEST(StringTableTest, BlockOf528ExistsOnlyInJapanese) {
  EXPECT_EQ(StringTableBlockNumber(528), 34);
  EXPECT_EQ(StringTableBlockNumber(543), 34);
  EXPECT_EQ(StringTableBlockNumber(527), 33);
  EXPECT_TRUE(HasStringTableBlock(kLanguageJapanese, 34));
  EXPECT_FALSE(HasStringTableBlock(kLanguageEnglishUs, 34));
  EXPECT_FALSE(HasStringTableBlock(kLanguageChineseTaiwan, 34));
  EXPECT_TRUE(HasStringTableBlock(kLanguageChineseTaiwan, 33));
}

TEST(StringTableTest, EmbeddedResourcesServeTheirLanguage) {
  EXPECT_EQ(EmbeddedResources().LoadString(msg::kConnectDevice), "Please connect an USB device.");
  EXPECT_EQ(EmbeddedResources(kLanguageJapanese).LoadString(msg::kConnectDevice),
            "該当製品を接続してください");
  EXPECT_EQ(EmbeddedResources().FirmwareImageBytes().size(), 67072u);
}

}  // namespace
}  // namespace kq
