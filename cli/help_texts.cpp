/*
 * Holds the help's texts, each in English, Japanese and Chinese, in one array indexed by HelpText.
 * Help picks the entry by the enumerator's value, then the text for the language. Entries must
 * therefore stay in HelpText's order. The footer entry's lines are paragraphs:
 * HelpFormatter::make_footer splits it at each newline and wraps every line to 80 columns, so its
 * "\n\n" gives one empty line between the paragraph on choosing a reader and the one on exit
 * status.
 */
#include "cli/help_texts.h"

#include <iterator>

#include "cli/words.h"

namespace kq::cli {
namespace {

// In the order of HelpText. The footer's lines are paragraphs: the help wraps them to its width.
constexpr Words kHelpTexts[] = {
    {"Checks and updates the firmware of KQ4806 USB SD-card readers.",
     "KQ4806 USB SD カードリーダーのファームウェアを確認し、アップデートします。",
     "檢查並更新 KQ4806 USB SD 讀卡機的韌體。"},
    {"Which reader (check, update, dump, restore, report): the first one found, as the window "
     "does, unless --reader, --serial or --port names another; `list` shows the index, port and "
     "serial numbers.\n\n"
     "Exit status: 0 done; 1 the operation failed; 2 wrong use (an unknown command or option, a "
     "bad --emulate file, update or restore without --yes when standard input is no terminal).",
     "対象のリーダー (check, update, dump, restore, report): --reader、--serial、--port "
     "で別のリーダーを指定しない限り、ウィンドウと同じく最初に見つかったリーダーです。番号、"
     "ポート、シリアル番号は `list` で確認できます。\n\n"
     "終了ステータス: 0 完了、1 操作の失敗、2 使い方の誤り (不明なコマンドやオプション、正しく"
     "ない --emulate ファイル、標準入力が端末でないときに --yes を付けずに実行した update や "
     "restore)。",
     "對象讀卡機 (check, update, dump, restore, report)：除非以 --reader、--serial 或 --port "
     "指定其他讀卡機，否則與視窗相同，使用找到的第一個讀卡機；`list` 會顯示編號、連接埠與序號。"
     "\n\n"
     "結束狀態：0 完成；1 操作失敗；2 用法錯誤 (未知的命令或選項、錯誤的 --emulate 檔案、標準"
     "輸入不是終端機時執行 update 或 restore 卻未加上 --yes)。"},
    {"Usage", "使い方", "用法"},
    {"OPTIONS", "オプション", "選項"},
    {"SUBCOMMAND", "コマンド", "命令"},
    {"Options", "オプション", "選項"},
    {"Subcommands", "コマンド", "命令"},
    {"Positionals", "引数", "引數"},
    {"REQUIRED", "必須", "必填"},

    {"Print this help message and exit", "このヘルプを表示して終了します", "顯示此說明並結束"},
    {"print the version and exit", "バージョンを表示して終了します", "顯示版本並結束"},
    {"use the emulated readers described in FILE instead of the real ones",
     "実際のリーダーの代わりに、FILE に記述されたエミュレートのリーダーを使います",
     "使用 FILE 所描述的模擬讀卡機，而非實際的讀卡機"},
    {"write every command sent to the readers to FILE, one JSON object a line",
     "リーダーに送るすべてのコマンドを FILE に書き出します (1 行に 1 つの JSON オブジェクト)",
     "將送往讀卡機的每個命令寫入 FILE，每行一個 JSON 物件"},
    {"with --trace: also the data bytes of each command",
     "--trace と一緒に: 各コマンドのデータのバイトも書き出します",
     "搭配 --trace：同時寫入每個命令的資料位元組"},
    {"print one JSON object on standard output instead of text",
     "テキストの代わりに、1 つの JSON オブジェクトを標準出力に出力します",
     "在標準輸出印出一個 JSON 物件，而非文字"},
    {"no progress, only the result and errors", "進行状況は表示せず、結果とエラーだけを表示します",
     "不顯示進度，只顯示結果與錯誤"},
    {"also say what lies behind a failure, on standard error",
     "失敗の背景にある詳しい事情も標準エラー出力に表示します",
     "同時在標準錯誤輸出說明失敗背後的原因"},
    {"keep the update journals and backups in DIR instead of the usual place",
     "アップデートの記録とバックアップを、通常の場所ではなく DIR に保存します",
     "將更新記錄與備份存放在 DIR，而非平常的位置"},
    {"the reader with this index, as `list` shows it", "`list` が表示するこの番号のリーダー",
     "`list` 所顯示之此編號的讀卡機"},
    {"the reader with this serial number", "このシリアル番号のリーダー", "具有此序號的讀卡機"},
    {"the reader plugged in at this USB port, as `list` shows it",
     "`list` が表示するこの USB ポートに接続されたリーダー",
     "連接在此 USB 連接埠 (如 `list` 所示) 的讀卡機"},
    {"for a reader whose update was cut off: finish it with this journal, which the tool lists "
     "when nothing proves which journal is the reader's",
     "アップデートが中断されたリーダーを、この記録で完了させます。どの記録がそのリーダーの"
     "ものか確かめられないとき、ツールが候補の記録を一覧表示します",
     "以此記錄完成中斷的讀卡機更新；無法確認哪個記錄屬於該讀卡機時，工具會列出候選記錄"},

    {"the readers found: index, device, USB location, ids, serial, storage, flash",
     "見つかったリーダー: 番号、デバイス、USB の位置、ID、シリアル番号、ストレージ、フラッシュ",
     "找到的讀卡機：編號、裝置、USB 位置、ID、序號、儲存空間、快閃記憶體"},
    {"read the reader's firmware and say whether an update is due",
     "リーダーのファームウェアを読み、アップデートが必要かどうかを表示します",
     "讀取讀卡機的韌體，並說明是否需要更新"},
    {"check, then update the reader (asks first)",
     "リーダーをチェックしてからアップデートします (実行前に確認を求めます)",
     "檢查後更新讀卡機 (執行前會先詢問)"},
    {"do not ask for confirmation", "確認を求めません", "不詢問確認"},
    {"update every reader found, side by side",
     "見つかったすべてのリーダーを並行してアップデートします", "同時更新找到的所有讀卡機"},
    {"write what the check read from the reader to FILE",
     "確認でリーダーから読み取った内容を FILE に書き出します",
     "將檢查時從讀卡機讀取的內容寫入 FILE"},
    {"the file to write", "書き出すファイル", "要寫入的檔案"},
    {"overwrite FILE when it exists", "FILE がすでにあれば上書きします", "FILE 已存在時予以覆寫"},
    {"write a backup, or a file dump wrote, back to the reader",
     "バックアップ、または dump で書き出したファイルをリーダーに書き戻します",
     "將備份或 dump 寫出的檔案寫回讀卡機"},
    {"the image to write", "書き込むイメージ", "要寫入的映像檔"},
    {"with --yes: also write a file that gives the reader another reader's identity",
     "--yes と一緒に: リーダーに別のリーダーの識別情報を与えるファイルでも書き込みます",
     "搭配 --yes：即使檔案會讓讀卡機帶有另一台讀卡機的識別資料，也予以寫入"},
    {"the backups kept of the readers, newest first",
     "保存してあるリーダーのバックアップ (新しい順)", "已保存的讀卡機備份，由新到舊"},
    {"the firmware the tool carries: sizes and version texts",
     "ツールに同梱のファームウェア: サイズとバージョンの表記", "工具內附的韌體：大小與版本文字"},
    {"the flash parts the tool supports: row, maker, size, identification, timing",
     "ツールが対応するフラッシュ: 行、メーカー、容量、識別、タイミング",
     "工具支援的快閃記憶體：列、廠商、容量、識別、時序"},
    {"a bug report: list and check with every command recorded, in FILE",
     "バグ報告: すべてのコマンドを記録しながら list と check を行い、FILE に書き出します",
     "錯誤回報：記錄每個命令並執行 list 與 check，寫入 FILE"},
    {"replace the reader's serial number by a placeholder everywhere",
     "リーダーのシリアル番号をすべて仮の文字列に置き換えます",
     "將讀卡機序號全部替換為預留位置文字"},
};

// Counts the entries against kAnonymise's value plus one, so adding or dropping an entry without
// the matching HelpText change stops the build. Two entries swapped in order still compile, and
// then each text would show under the other's option.
static_assert(std::size(kHelpTexts) == static_cast<std::size_t>(HelpText::kAnonymise) + 1,
              "one entry of kHelpTexts for each HelpText, in its order");

}  // namespace

// `text` must be one of HelpText's values up to kAnonymise, since its value is the array index;
// for example, the third entry (index 2) holds the "Usage" heading.
std::string_view Help(Language language, HelpText text) {
  // The view points into the constant array, so it stays valid for the whole run.
  return kHelpTexts[static_cast<std::size_t>(text)].In(language);
}

}  // namespace kq::cli
