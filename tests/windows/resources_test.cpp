#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/program_version.h"
#include "app/window_ids.h"
#include "platform/windows/module_file_name.h"
#include "platform/windows/module_resources.h"
#include "platform/windows/module_version_source.h"
#include "platform/windows/wide_text.h"
#include "procedures/procedure_host.h"
#include "res/carried_firmware.h"
#include "res/string_table.h"
#include "res/windows/resource_ids.h"
#include "resource_reader.h"

namespace kq::testing {
namespace {

// The resource scripts name the same numbers as the code.
static_assert(IDD_ABOUTBOX == kAboutDialogTemplate && IDD_MAIN == kMainDialogTemplate);
static_assert(IDR_MAINFRAME == kProgramIconResource);
static_assert(IDC_ABOUT_PRODUCT == kAboutProductLine && IDC_ABOUT_NOTICE == kAboutNoticeLine &&
              IDC_ABOUT_LICENCE == kAboutLicenceLine);
static_assert(IDC_UPDATE == static_cast<int>(ControlId::kUpdate) &&
              IDC_PROGRESS == static_cast<int>(ControlId::kProgress) &&
              IDC_STATUS == static_cast<int>(ControlId::kStatus));
static_assert(IDR_FIRMWARE == kFirmwareResourceName && RT_FIRMWARE == kFirmwareResourceType);

constexpr LanguageId kLanguages[] = {kLanguageChineseTaiwan, kLanguageEnglishUs, kLanguageJapanese};
constexpr int kLastBlock = 0xFFFF / 16 + 1;

std::wstring Wide(const std::string& text) {
  return WideFromUtf8(text);
}

TEST(StringTables, EachLanguageHoldsExactlyTheBlocksAndTextsOfThePortableTables) {
  for (const LanguageId language : kLanguages) {
    for (int block = 1; block <= kLastBlock; ++block) {
      const auto bytes = ResourceIn(RT_STRING, block, language);
      ASSERT_EQ(bytes.has_value(), HasStringTableBlock(language, block))
          << "language " << language << ", block " << block;
      if (!bytes)
        continue;
      const std::vector<std::wstring> texts = StringBlockTexts(*bytes);
      ASSERT_EQ(texts.size(), 16u);
      for (int i = 0; i < 16; ++i) {
        const MessageId id = (block - 1) * 16 + i;
        EXPECT_EQ(texts[i], Wide(LoadStringFor(language, id).value_or("")))
            << "language " << language << ", message " << id;
      }
    }
  }
}

// The language whose block the system's loader picks for this id (the interface language's when
// it has the block).
std::optional<LanguageId> PickedLanguage(MessageId id) {
  const int block = StringTableBlockNumber(id);
  HRSRC picked = FindResourceW(nullptr, MAKEINTRESOURCEW(block), RT_STRING);
  for (const LanguageId language : kLanguages) {
    if (picked != nullptr &&
        picked == FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(block), language)) {
      return language;
    }
  }
  return std::nullopt;
}

TEST(StringLoader, TakesEachTextFromTheBlockTheLoaderPicksAndNeverFromAnother) {
  const ModuleResources resources;
  for (const MessageId id : {102, 104, 105, 109, 288, 420, 442, 445, 448, 483, 514, 526, 527}) {
    const std::optional<LanguageId> language = PickedLanguage(id);
    ASSERT_TRUE(language) << "message " << id;
    EXPECT_EQ(resources.LoadString(id), LoadStringFor(*language, id)) << "message " << id;
  }
  // Only Japanese has the block of 528: its text whatever the interface language.
  EXPECT_EQ(resources.LoadString(msg::kUpdateComplete), "アップデート完了");
  // 103 is missing from the block of 102-111 in every language, 4000 has no block at all.
  EXPECT_EQ(resources.LoadString(103), std::nullopt);
  EXPECT_EQ(resources.LoadString(4000), std::nullopt);
}

TEST(FirmwareResource, HoldsTheCarriedImage) {
  const std::span<const uint8_t> carried = CarriedFirmwareImage();
  const std::span<const uint8_t> resource = ModuleResources().FirmwareImageBytes();
  ASSERT_FALSE(resource.empty());
  EXPECT_TRUE(std::equal(resource.begin(), resource.end(), carried.begin(), carried.end()));
}

struct ControlPlace {
  int id;
  int x, y, cx, cy;
  bool visible;
};

struct MainTemplateCase {
  LanguageId language;
  int cx;
  std::vector<ControlPlace> controls;
};

TEST(DialogTemplates, MainWindowHasEachLanguagesGeometry) {
  const std::vector<MainTemplateCase> cases = {
      {kLanguageEnglishUs,
       299,
       {{IDCANCEL, 234, 17, 55, 14, true},
        {IDC_UPDATE, 118, 17, 55, 14, false},
        {IDC_PROGRESS, 14, 38, 271, 11, false},
        {IDC_STATUS, 15, 56, 269, 50, false}}},
      {kLanguageChineseTaiwan,
       299,
       {{IDCANCEL, 234, 17, 55, 14, true},
        {IDC_UPDATE, 118, 17, 55, 14, false},
        {IDC_PROGRESS, 14, 38, 271, 11, false},
        {IDC_STATUS, 15, 56, 269, 50, true}}},
      {kLanguageJapanese,
       303,
       {{IDCANCEL, 241, 18, 56, 14, true},
        {IDC_UPDATE, 121, 18, 56, 14, false},
        {IDC_PROGRESS, 7, 39, 290, 11, false},
        {IDC_STATUS, 7, 56, 290, 50, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const auto bytes = ResourceIn(RT_DIALOG, IDD_MAIN, c.language);
    ASSERT_TRUE(bytes);
    const std::optional<DialogTemplate> dialog = ParseDialogTemplate(*bytes);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->cx, c.cx);
    EXPECT_EQ(dialog->cy, 113);
    EXPECT_EQ(dialog->caption, std::wstring(93, L' '));
    EXPECT_EQ(dialog->font, L"MS Shell Dlg");
    EXPECT_EQ(dialog->pointSize, 8);
    EXPECT_TRUE(dialog->exStyle & WS_EX_APPWINDOW);
    const uint32_t frame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    EXPECT_EQ(dialog->style & frame, frame);
    EXPECT_FALSE(dialog->style & WS_VISIBLE) << "shown only once initialised";
    ASSERT_EQ(dialog->controls.size(), c.controls.size());
    for (const ControlPlace& place : c.controls) {
      const DialogControl* control = dialog->Control(place.id);
      ASSERT_NE(control, nullptr) << place.id;
      EXPECT_EQ((std::vector{control->x, control->y, control->cx, control->cy}),
                (std::vector{place.x, place.y, place.cx, place.cy}))
          << "control " << place.id;
      EXPECT_EQ((control->style & WS_VISIBLE) != 0, place.visible) << "control " << place.id;
    }
    const DialogControl* status = dialog->Control(IDC_STATUS);
    EXPECT_EQ(status->style & (ES_MULTILINE | ES_READONLY | WS_BORDER),
              static_cast<uint32_t>(ES_MULTILINE | ES_READONLY | WS_BORDER));
    EXPECT_TRUE(dialog->Control(IDC_PROGRESS)->style & WS_BORDER);
  }
}

TEST(DialogTemplates, AboutBoxDiffersInJapaneseOnlyInTwoLinesAndSaysOkInEveryLanguage) {
  for (const LanguageId language : kLanguages) {
    SCOPED_TRACE(language);
    const auto bytes = ResourceIn(RT_DIALOG, IDD_ABOUTBOX, language);
    ASSERT_TRUE(bytes);
    const std::optional<DialogTemplate> dialog = ParseDialogTemplate(*bytes);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(std::pair(dialog->cx, dialog->cy), std::pair(230, 73));
    const bool japanese = language == kLanguageJapanese;
    const std::vector<ControlPlace> places = {
        {IDC_ABOUT_PRODUCT, 7, 14, japanese ? 209 : 216, 8, true},
        {IDC_ABOUT_NOTICE, 7, japanese ? 28 : 27, 216, 8, true},
        {IDC_ABOUT_LICENCE, 7, 40, 216, 8, true},
        {IDOK, 173, 52, 50, 14, true},
    };
    ASSERT_EQ(dialog->controls.size(), places.size());
    for (const ControlPlace& place : places) {
      const DialogControl* control = dialog->Control(place.id);
      ASSERT_NE(control, nullptr) << place.id;
      EXPECT_EQ((std::vector{control->x, control->y, control->cx, control->cy}),
                (std::vector{place.x, place.y, place.cx, place.cy}))
          << "control " << place.id;
    }
    EXPECT_TRUE(dialog->Control(IDC_ABOUT_PRODUCT)->style & SS_NOPREFIX);
    EXPECT_EQ(dialog->Control(IDOK)->style & 0xF, static_cast<uint32_t>(BS_DEFPUSHBUTTON));
    EXPECT_EQ(dialog->Control(IDOK)->text, L"OK");
  }
}

TEST(ProgramIcon, IsTraditionalChineseWithEveryImageSize) {
  const auto bytes = ResourceIn(RT_GROUP_ICON, IDR_MAINFRAME, kLanguageChineseTaiwan);
  ASSERT_TRUE(bytes);
  std::vector<IconImage> images = GroupIconImages(*bytes);
  std::vector<IconImage> expected;
  for (const int bits : {4, 8})
    for (const int size : {48, 32, 24, 16})
      expected.push_back({size, bits});
  for (const int size : {256, 48, 32, 24, 16})
    expected.push_back({size, 32});
  const auto order = [](const IconImage& a, const IconImage& b) {
    return std::pair(a.bitsPerPixel, a.size) < std::pair(b.bitsPerPixel, b.size);
  };
  std::sort(images.begin(), images.end(), order);
  std::sort(expected.begin(), expected.end(), order);
  EXPECT_EQ(images, expected);
  EXPECT_FALSE(ResourceIn(RT_GROUP_ICON, IDR_MAINFRAME, kLanguageEnglishUs));
}

std::wstring VersionString(const std::vector<uint8_t>& block, const wchar_t* key) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + key;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || value == nullptr)
    return L"(missing)";
  return static_cast<const wchar_t*>(value);
}

TEST(VersionResource, GivesTheProgramVersionAndItsTexts) {
  std::string version;
  EXPECT_TRUE(GetProgramVersion(ModuleVersionSource(), version));
  EXPECT_EQ(version, "1.0.2.16");

  const std::wstring path = ModuleFileName(nullptr).value();
  std::vector<uint8_t> block(GetFileVersionInfoSizeW(path.c_str(), nullptr));
  ASSERT_FALSE(block.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
  const std::pair<const wchar_t*, const wchar_t*> texts[] = {
      {L"FileDescription", L"TVR-KD27QX FW Update Tool_v1.0.2.16"},
      {L"FileVersion", L"1,0,2,16"},
      {L"InternalName", L"FW Update Tool"},
      {L"OriginalFilename", L"TVR-KD27QX FW Update Tool.exe"},
      {L"ProductName", L"TVR-KD27QX FW Update Tool"},
      {L"ProductVersion", L"1,0,2,16"},
  };
  for (const auto& [key, value] : texts)
    EXPECT_EQ(VersionString(block, key), value) << Utf8FromWide(key);

  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &fixed, &length));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  EXPECT_EQ(info->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(info->dwProductVersionLS, 0x00020010u);
  EXPECT_EQ(info->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(info->dwFileFlags, 0u);
  EXPECT_EQ(info->dwFileOS, 0x4u);
  EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
}  // namespace kq::testing
