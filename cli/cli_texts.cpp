#include "cli/cli_texts.h"

#include "procedures/text_fill.h"

#include <cstdlib>

#include "platform/common/terminal.h"

namespace kq::cli {
namespace {

struct Words {
  std::string_view english;
  std::string_view japanese;
  std::string_view chinese;

  std::string_view In(Language language) const {
    switch (language) {
      case Language::kJapanese:
        return japanese;
      case Language::kChineseTraditional:
        return chinese;
      case Language::kEnglish:
        break;
    }
    return english;
  }
};

// In the order of Line.
constexpr Words kLines[] = {
    {"update complete", "アップデート完了", "更新完成"},
    {"restore complete", "復元完了", "還原完成"},
    {"no update needed", "アップデートは不要です", "不需要更新"},
    {"an update is available (run: {command})", "アップデートがあります (実行: {command})",
     "有可用的更新 (執行: {command})"},
    {"an earlier update of this reader was interrupted; run `{command}` to finish it",
     "このリーダーの前回のアップデートは中断されました。`{command}` で完了させてください",
     "此讀卡機先前的更新已中斷,請執行 `{command}` 完成更新"},
    {"reader firmware", "リーダーのファームウェア", "讀卡機韌體"},
    {"carried firmware", "同梱のファームウェア", "內附韌體"},
    {"Update {reader} from {from} to {to}? Keep it plugged in until the update ends.",
     "{reader} を {from} から {to} にアップデートしますか? "
     "終わるまでリーダーを抜かないでください。",
     "要將 {reader} 從 {from} 更新為 {to} 嗎?更新結束前請勿拔除讀卡機。"},
    {"Write {file} to {reader}? Keep it plugged in until the restore ends.",
     "{file} を {reader} に書き込みますか? 終わるまでリーダーを抜かないでください。",
     "要將 {file} 寫入 {reader} 嗎?還原結束前請勿拔除讀卡機。"},
    {"cancelled: nothing was written", "キャンセルしました: 何も書き込んでいません",
     "已取消:未寫入任何資料"},
    {"no card reader found", "カードリーダーが見つかりません", "找不到讀卡機"},
    {"This reader lacks its signature. An interrupted update of one of these readers may be "
     "its own; choose only one you are sure of (its journal gives the reader that reader's "
     "identity):",
     "このリーダーには署名がありません。次のリーダーのいずれかの中断されたアップデートが、この"
     "リーダーのものかもしれません。確かなものだけを選んでください (選んだ記録の識別情報がこの"
     "リーダーに書き込まれます):",
     "此讀卡機缺少簽章。以下讀卡機之一中斷的更新可能屬於此讀卡機;請只選擇您確定的項目 "
     "(將以該記錄的識別資料寫入此讀卡機):"},
    {"Which one is it? [1-{count}, or Enter for none]", "どれですか? [1-{count}、該当なしは Enter]",
     "是哪一個? [1-{count},都不是請按 Enter]"},
    {"This downgrades the reader's firmware from {from} to {to}.",
     "リーダーのファームウェアが {from} から {to} にダウングレードされます。",
     "這會將讀卡機韌體從 {from} 降級為 {to}。"},
    {"This gives the reader another reader's identity: serial number {serial} instead of {own}.",
     "リーダーに別のリーダーの識別情報が書き込まれます: シリアル番号 {own} の代わりに {serial}。",
     "這會讓讀卡機使用另一台讀卡機的識別資料: 序號 {serial} 而非 {own}。"},
};

// In the order of Phase.
constexpr Words kPhases[] = {
    {"finding the reader", "リーダーを探しています", "正在尋找讀卡機"},
    {"reading the configuration", "設定を読み込んでいます", "正在讀取設定"},
    {"reading FW1", "FW1 を読み込んでいます", "正在讀取 FW1"},
    {"reading FW2", "FW2 を読み込んでいます", "正在讀取 FW2"},
    {"reading the trailer", "末尾のブロックを読み込んでいます", "正在讀取尾端區塊"},
    {"erasing", "消去しています", "正在抹除"},
    {"writing", "書き込んでいます", "正在寫入"},
    {"reading back", "読み戻しています", "正在讀回"},
    {"verifying", "照合しています", "正在驗證"},
    {"restarting the reader", "リーダーを再起動しています", "正在重新啟動讀卡機"},
};

// ---- The lines of the command line's flow, in the order of FlowLine. ----
constexpr Words kFlowLines[] = {
    {"stopped", "中断", "已中止"},
    {"{count} of {found} readers need the update to {to}:",
     "{found} 台中 {count} 台のリーダーに {to} へのアップデートが必要です:",
     "{found} 台讀卡機中有 {count} 台需要更新為 {to}:"},
    {"Update them? Keep them plugged in until the updates end.",
     "アップデートしますか? 終わるまでリーダーを抜かないでください。",
     "要更新嗎?更新結束前請勿拔除讀卡機。"},
    {"an interrupted update", "中断されたアップデート", "中斷的更新"},
    {"damaged code ({versions})", "破損したコード ({versions})", "損毀的程式碼 ({versions})"},
    {"usage: {usage}  (see kq4806-fwtool --help)", "使い方: {usage}  (kq4806-fwtool --help を参照)",
     "用法: {usage}  (請參閱 kq4806-fwtool --help)"},
    {"unknown command {word}: did you mean {guess}?",
     "{word} というコマンドはありません。{guess} のことですか?",
     "沒有 {word} 這個命令。您是指 {guess} 嗎?"},
    {"unknown command {word}: the commands are {commands}",
     "{word} というコマンドはありません。コマンドは {commands} です",
     "沒有 {word} 這個命令。可用的命令: {commands}"},
    {"no command given: the commands are {commands}",
     "コマンドがありません。コマンドは {commands} です", "未指定命令。可用的命令: {commands}"},
    {"{option} needs {expects} before the command",
     "{option} にはコマンドの前に{expects}を指定してください",
     "{option} 需要在命令之前指定{expects}"},
    {"unknown option {word}: did you mean {guess}?",
     "{word} というオプションはありません。{guess} のことですか?",
     "沒有 {word} 這個選項。您是指 {guess} 嗎?"},
    {"{command} has no option {word}", "{command} に {word} というオプションはありません",
     "{command} 沒有 {word} 這個選項"},
    {"{option} needs {expects}", "{option} には{expects}を指定してください",
     "{option} 需要指定{expects}"},
    {"{option} takes {expects}, not {value}",
     "{option} には{expects}を指定してください ({value} は使えません)",
     "{option} 需要{expects},不能是 {value}"},
    {"unexpected \"{word}\": {command} takes no more words",
     "\"{word}\" は余分です: {command} はこれ以上の引数を取りません",
     "多餘的 \"{word}\":{command} 不接受更多引數"},
    {"{command} needs FILE: {expects}", "{command} には FILE ({expects}) を指定してください",
     "{command} 需要指定 FILE ({expects})"},
    {"an emulator file", "エミュレーターファイル", "模擬器檔案"},
    {"the file to write the trace to", "トレースを書き込むファイル", "寫入追蹤記錄的檔案"},
    {"a folder", "フォルダー", "資料夾"},
    {"a reader's index as `list` shows it (0, 1, ...)", "`list` が示すリーダーの番号 (0、1、...)",
     "`list` 顯示的讀卡機編號 (0、1、...)"},
    {"a serial number", "シリアル番号", "序號"},
    {"a USB port as `list` shows it", "`list` が示す USB ポート", "`list` 顯示的 USB 連接埠"},
    {"a journal's ID as the tool lists it", "ツールが示すジャーナルの ID", "工具列出的日誌 ID"},
    {"the file to write", "書き込むファイル", "要寫入的檔案"},
    {"the image to write", "書き込むイメージ", "要寫入的映像檔"},
    {"--reader and --serial apply to check, update, dump, restore and report, and so does --port",
     "--reader、--serial、--port は check、update、dump、restore、report で使えます",
     "--reader、--serial、--port 只適用於 check、update、dump、restore 和 report"},
    {"give --reader or --serial (or --port), not both",
     "--reader、--serial、--port はどれか一つだけ指定してください",
     "--reader、--serial、--port 只能指定其中一個"},
    {"--journal applies to check and update", "--journal は check と update で使えます",
     "--journal 只適用於 check 和 update"},
    {"update --all leaves readers that need a journal chosen alone: update each one with "
     "--journal",
     "update --all はジャーナルの選択が必要なリーダーを扱いません。--journal で一台ずつアップ"
     "デートしてください",
     "update --all 不處理需要選擇日誌的讀卡機,請以 --journal 逐台更新"},
    {"update --all takes every reader: leave out --reader, --serial and --port",
     "update --all はすべてのリーダーが対象です。--reader、--serial、--port は指定しないでくだ"
     "さい",
     "update --all 會處理所有讀卡機,請勿指定 --reader、--serial 或 --port"},
    {"--trace-data goes with --trace FILE", "--trace-data は --trace FILE と一緒に使います",
     "--trace-data 需要搭配 --trace FILE 使用"},
    {"READER", "リーダー", "讀卡機"},
    {"FW2 BEFORE", "更新前の FW2", "更新前 FW2"},
    {"FW2 AFTER", "更新後の FW2", "更新後 FW2"},
    {"RESULT", "結果", "結果"},
    {"updated", "アップデート済み", "已更新"},
    {"up to date", "最新", "已是最新"},
    {"failed", "失敗", "失敗"},
};

static_assert(std::size(kFlowLines) == static_cast<std::size_t>(FlowLine::kResultFailed) + 1);

static_assert(std::size(kLines) == static_cast<std::size_t>(Line::kRestoreGivesIdentity) + 1);
static_assert(std::size(kPhases) == static_cast<std::size_t>(Phase::kRestart) + 1);

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  std::string_view locale;
  for (const char* candidate : {lcAll, lcMessages, lang}) {
    if (candidate != nullptr && *candidate != '\0') {
      locale = candidate;
      break;
    }
  }
  if (StartsWith(locale, "ja"))
    return Language::kJapanese;
  if (StartsWith(locale, "zh_TW") || StartsWith(locale, "zh_HK") || StartsWith(locale, "zh_MO") ||
      StartsWith(locale, "zh-Hant") || StartsWith(locale, "zh_Hant")) {
    return Language::kChineseTraditional;
  }
  return Language::kEnglish;
}

Language TerminalLanguage() {
  // Windows names the language of its user interface, not the environment.
  const std::string system = UserInterfaceLocale();
  return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                          std::getenv("LANG") != nullptr ? std::getenv("LANG") : system.c_str());
}

LanguageId StringTableLanguage(Language language) {
  switch (language) {
    case Language::kJapanese:
      return kLanguageJapanese;
    case Language::kChineseTraditional:
      return kLanguageChineseTaiwan;
    case Language::kEnglish:
      break;
  }
  return kLanguageEnglishUs;
}

std::string_view Say(Language language, Line line) {
  return kLines[static_cast<std::size_t>(line)].In(language);
}

std::string_view Say(Language language, Phase phase) {
  return kPhases[static_cast<std::size_t>(phase)].In(language);
}

std::string_view Say(Language language, FlowLine line) {
  return kFlowLines[static_cast<std::size_t>(line)].In(language);
}

std::string Fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  return FillFields(text, values);
}

}  // namespace kq::cli
