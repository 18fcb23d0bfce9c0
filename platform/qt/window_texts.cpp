#include "platform/qt/window_texts.h"

#include <algorithm>

#include "app/about_dlg.h"
#include "app/main_dlg.h"
#include "image/load_program_image.h"

namespace kq {
namespace {

struct InEachLanguage {
  std::string_view english;
  std::string_view japanese;
  std::string_view chinese;  // Traditional, as written in Taiwan
};

std::string_view Pick(LanguageId language, const InEachLanguage& texts) {
  if (language == kLanguageJapanese)
    return texts.japanese;
  if (language == kLanguageChineseTaiwan)
    return texts.chinese;
  return texts.english;
}

struct OwnMessage {
  MessageId id;
  // An empty text leaves the shared table's text of that language in place.
  InEachLanguage texts;
};

// The shared table has no Chinese or English text for 528, English failure texts in Japanese,
// and asks for "an USB device" when no reader is attached.
constexpr OwnMessage kOwnMessages[] = {
    {msg::kConnectDevice,
     {"No card reader is connected. Please connect the card reader to a USB port of this "
      "computer.",
      "カードリーダーが接続されていません。カードリーダーをこのパソコンのUSBポートに接続してくだ"
      "さい。",
      "未偵測到讀卡機。請將讀卡機連接到這台電腦的 USB 連接埠。"}},
    {msg::kUpdateComplete, {"Update complete", "アップデート完了", "更新完成"}},
    {msg::kFwIsLatest, {"", "FWは最新です。", ""}},
    {msg::kDeviceNotFound, {"", "製品が見つかりません。\n接続を確認してください。", ""}},
    {msg::kEraseFailed, {"", "チップの消去に失敗しました。", ""}},
    {msg::kReadBackFailed, {"", "設定の読み出しに失敗しました。", ""}},
    {msg::kBlockReadFailed, {"", "EEPROMの読み出しに失敗しました。", ""}},
    {msg::kSectionReadFailed, {"", "FWの読み出しに失敗しました。", ""}},
    {msg::kVerifyFailed, {"", "設定の照合に失敗しました。", ""}},
    {msg::kWriteFailed, {"", "設定の書き込みに失敗しました。", ""}},
    {msg::kResetFailed, {"", "製品の再起動に失敗しました。", ""}},
    {msg::kNewChip, {"", "チップが空です。", ""}},
    {msg::kJournalFailed, {"", "アップデートの記録を保存できません。", ""}},
    {msg::kNotTheCheckedReader, {"", "確認した製品とは別の製品です。", ""}},
};

struct OwnWords {
  std::string_view written;
  InEachLanguage texts;
};

// The texts the window's logic and the procedures write literally. The product's name stays as
// it is in every language.
constexpr OwnWords kOwnWords[] = {
    {kUpdateButtonText, {"Update", "アップデート", "更新"}},
    {kExitButtonText, {"Exit", "終了", "結束"}},
    {kAboutMenuText,
     {kAboutMenuText, "TVR-KD27QX FW Update Tool のバージョン情報(&A)",
      "關於 TVR-KD27QX FW Update Tool(&A)"}},
    // The About box is narrower than the product's name in a Japanese title: its title is the one
    // of every Japanese About box.
    {kAboutCaption, {kAboutCaption, "バージョン情報", "關於 TVR-KD27QX FW Update Tool"}},
    {kAboutLicenceText, {kAboutLicenceText, "無断複製・転載を禁じます。", "版權所有。"}},
    {"NG", {"NG", "アップデートに失敗しました。", "更新失敗。"}},
    {"Please plug the device again.",
     {"Please plug the device again.", "製品を接続し直してください。", "請重新插入裝置。"}},
    {"Device is not found", {"Device is not found", "製品が見つかりません", "找不到裝置"}},
    {"The chip is new.", {"The chip is new.", "チップが空です。", "晶片為空白。"}},
    {"Read device NG", {"Read device NG", "製品の読み出しに失敗しました", "讀取裝置失敗"}},
    {"FW version error",
     {"FW version error", "FWのバージョンが正しくありません。", "韌體版本錯誤。"}},
    {"Error", {"Error", "エラー", "錯誤"}},
    {kLoadImageFailedText,
     {kLoadImageFailedText, "ファームウェアのファイルを読み込めません。", "無法載入韌體檔案。"}},
};

constexpr HostControlTexts kEnglishControls{"About", "OK", "&Yes", "&No"};
constexpr HostControlTexts kJapaneseControls{"ヘルプ", "OK", "はい(&Y)", "いいえ(&N)"};
constexpr HostControlTexts kChineseControls{"關於", "確定", "是(&Y)", "否(&N)"};

constexpr InEachLanguage kProductLineFormat{
    kAboutProductFormat, "TVR-KD27QX FWアップデートツール %s", "TVR-KD27QX 韌體更新工具 %s"};

}  // namespace

std::optional<std::string> WindowMessageFor(LanguageId language, MessageId id) {
  const auto found = std::find_if(std::begin(kOwnMessages), std::end(kOwnMessages),
                                  [id](const OwnMessage& own) { return own.id == id; });
  if (found == std::end(kOwnMessages) || Pick(language, found->texts).empty())
    return std::nullopt;
  return std::string(Pick(language, found->texts));
}

std::string WindowWordsFor(LanguageId language, std::string_view written) {
  for (const OwnWords& own : kOwnWords) {
    if (own.written == written)
      return std::string(Pick(language, own.texts));
  }
  return std::string(written);
}

std::string ProductLineFor(LanguageId language, std::string_view writtenLine) {
  const std::string_view written = kAboutProductFormat;
  const std::string_view writtenPrefix = written.substr(0, written.find("%s"));
  if (!writtenLine.starts_with(writtenPrefix))
    return std::string(writtenLine);
  const std::string_view version = writtenLine.substr(writtenPrefix.size());
  std::string line(Pick(language, kProductLineFormat));
  line.replace(line.find("%s"), 2, version);
  return line;
}

const HostControlTexts& HostControlTextsFor(LanguageId language) {
  if (language == kLanguageJapanese)
    return kJapaneseControls;
  if (language == kLanguageChineseTaiwan)
    return kChineseControls;
  return kEnglishControls;
}

}  // namespace kq
