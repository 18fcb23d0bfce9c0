#include "cli/cli_texts.h"

#include "procedures/text_fill.h"

#include <cstdlib>

#include "cli/words.h"
#include "platform/common/stop_guard.h"
#include "platform/common/terminal.h"

namespace kq::cli {
namespace {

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
    {"an earlier restore of this reader was interrupted; run `{command}` to finish it (it writes "
     "the file the restore was writing)",
     "このリーダーの前回の復元は中断されました。`{command}` で完了させてください "
     "(復元していたファイルを書き込みます)",
     "此讀卡機先前的還原已中斷,請執行 `{command}` 完成還原 (會寫入當時正在還原的檔案)"},
    {"This reader's storage names no reader: the file gives it the serial number {serial}.",
     "このリーダーのメモリーはどのリーダーも示していません: ファイルによりシリアル番号 {serial} "
     "になります。",
     "此讀卡機的記憶體中沒有任何讀卡機的識別資料: 檔案會給它序號 {serial}。"},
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

// --- The phrases of errors, advice, listings and notices, each with its id so that the order is
// checked at compile time.
struct PhraseWords {
  Phrase id;
  Words words;
};

constexpr PhraseWords kPhrases[] = {
    {Phrase::kErrorPrefix, {"error: ", "エラー: ", "錯誤："}},
    {Phrase::kHintPrefix, {"hint: ", "ヒント: ", "提示："}},
    {Phrase::kNotePrefix, {"note: ", "注: ", "附註："}},
    {Phrase::kReaderLabel, {"reader {index}", "リーダー {index}", "讀卡機 {index}"}},
    {Phrase::kReaderLabelSerial,
     {"reader {index} (serial {serial})", "リーダー {index} (シリアル番号 {serial})",
      "讀卡機 {index} (序號 {serial})"}},
    {Phrase::kNoCardReader,
     {"no card reader found", "カードリーダーが見つかりません", "找不到讀卡機"}},
    {Phrase::kPlugInAndRetry,
     {"plug the reader in and run the command again",
      "リーダーを接続して、もう一度コマンドを実行してください", "請接上讀卡機，再執行一次指令"}},
    {Phrase::kReaderGone,
     {"the reader could not be found (it may have been unplugged)",
      "リーダーが見つかりません (抜かれた可能性があります)", "找不到讀卡機 (可能已被拔除)"}},
    {Phrase::kReplugAndRetry,
     {"unplug the reader, plug it in again and run the command again",
      "リーダーを抜いて差し直し、もう一度コマンドを実行してください",
      "請拔下讀卡機再重新插上，然後再執行一次指令"}},
    {Phrase::kConfigUnreadable,
     {"the reader's configuration could not be read", "リーダーの設定を読み込めませんでした",
      "無法讀取讀卡機的設定"}},
    {Phrase::kFirmwareUnreadable,
     {"the reader's firmware could not be read", "リーダーのファームウェアを読み込めませんでした",
      "無法讀取讀卡機的韌體"}},
    {Phrase::kEraseFailed,
     {"the reader's flash could not be erased", "リーダーのフラッシュメモリを消去できませんでした",
      "無法抹除讀卡機的快閃記憶體"}},
    {Phrase::kWriteFailed,
     {"the firmware could not be written", "ファームウェアを書き込めませんでした", "無法寫入韌體"}},
    {Phrase::kReadBackFailed,
     {"the written firmware could not be read back",
      "書き込んだファームウェアを読み戻せませんでした", "無法讀回已寫入的韌體"}},
    {Phrase::kVerifyFailed,
     {"the firmware read back differs from what was written",
      "読み戻したファームウェアが書き込んだ内容と一致しません", "讀回的韌體與寫入的內容不一致"}},
    {Phrase::kFinishWithJournal,
     {"keep the reader plugged in and run `kq4806-fwtool update` again: the journal of this "
      "update lets any later run finish it",
      "リーダーを接続したまま、もう一度 `kq4806-fwtool update` を実行してください。"
      "このアップデートの記録が残っているので、次に実行したときに最後まで完了できます",
      "請保持讀卡機連接，並再次執行 `kq4806-fwtool update`：此次更新的記錄已保留，"
      "之後任何一次執行都能將它完成"}},
    {Phrase::kRestartUnconfirmed,
     {"the firmware was written and verified, but the reader did not confirm its restart",
      "ファームウェアの書き込みと照合は済みましたが、リーダーの再起動を確認できませんでした",
      "韌體已寫入並驗證完成，但讀卡機沒有確認重新啟動"}},
    {Phrase::kReplugToRestart,
     {"unplug the reader and plug it in again to finish the restart",
      "再起動を完了するには、リーダーを抜いて差し直してください",
      "請拔下讀卡機再重新插上，以完成重新啟動"}},
    {Phrase::kNewChip,
     {"the reader holds no signed firmware, and no journal of an interrupted update names it",
      "リーダーに署名付きのファームウェアがなく、中断されたアップデートの記録にもこのリーダーは"
      "ありません",
      "讀卡機內沒有已簽署的韌體，中斷更新的記錄中也沒有這台讀卡機"}},
    {Phrase::kRestoreABackup,
     {"if it held this tool's firmware before, write a backup back with `kq4806-fwtool restore "
      "FILE` (`kq4806-fwtool backups` lists them)",
      "以前このツールのファームウェアが入っていたなら、`kq4806-fwtool restore FILE` "
      "でバックアップを書き戻してください (一覧は `kq4806-fwtool backups`)",
      "如果它先前裝有本工具的韌體，請用 `kq4806-fwtool restore FILE` 寫回備份 "
      "(`kq4806-fwtool backups` 會列出備份)"}},
    {Phrase::kBackupsKeptIn,
     {"; they are kept in {folder}", "。バックアップの保存先: {folder}", "；備份存放在 {folder}"}},
    {Phrase::kJournalNotSaved,
     {"the update journal could not be saved, so nothing was written",
      "アップデートの記録を保存できなかったため、何も書き込んでいません",
      "無法儲存更新記錄，因此沒有寫入任何資料"}},
    {Phrase::kMakeStateWritable,
     {"free space where the tool keeps its records ({folder}) or make that folder writable, then "
      "run the command again; to use another folder with --state-dir, copy the records there "
      "first",
      "ツールの記録フォルダー ({folder}) の空き容量を増やすか書き込めるようにしてから、もう一度コ"
      "マンドを実行してください。--state-dir で別のフォルダーを使う場合は、先に記録をそこへコピー"
      "してください",
      "請釋出本工具記錄資料夾 ({folder}) 的空間或讓它可以寫入，然後再執行一次指令；若要用 "
      "--state-dir 改用其他資料夾，請先將記錄複製到該處"}},
    {Phrase::kAnotherUpdating,
     {"another program is updating this reader",
      "別のプログラムがこのリーダーをアップデートしています", "另一個程式正在更新這台讀卡機"}},
    {Phrase::kAnotherChecking,
     {"another program is checking this reader", "別のプログラムがこのリーダーを確認しています",
      "另一個程式正在檢查這台讀卡機"}},
    {Phrase::kWaitAndRetry,
     {"wait until it has finished, then run the command again",
      "終わるのを待ってから、もう一度コマンドを実行してください", "請等它完成後，再執行一次指令"}},
    {Phrase::kNotTheCheckedReader,
     {"the reader attached now is not the one that was checked",
      "いま接続されているリーダーは、確認したリーダーとは別のものです",
      "目前連接的讀卡機不是剛才檢查的那一台"}},
    {Phrase::kRunAgain,
     {"run the command again", "もう一度コマンドを実行してください", "請再執行一次指令"}},
    {Phrase::kJournalsUnproven,
     {"interrupted updates of other readers may be this reader's, and nothing proves which",
      "ほかのリーダーの中断されたアップデートがこのリーダーのものかもしれませんが、"
      "どれなのかを確かめる手がかりがありません",
      "其他讀卡機中斷的更新可能屬於這台讀卡機，但無法確定是哪一個"}},
    {Phrase::kChooseJournalOption,
     {"choose the journal that is this reader's with --journal ID",
      "このリーダーの記録を --journal ID で選んでください",
      "請用 --journal ID 選擇屬於這台讀卡機的記錄"}},
    {Phrase::kOneJournalUnproven,
     {"an interrupted update may be this reader's, but nothing proves it",
      "中断されたアップデートがこのリーダーのものかもしれませんが、確かめる手がかりがありません",
      "有一筆中斷的更新可能屬於這台讀卡機，但無法確認"}},
    {Phrase::kJournalsUnprovenCount,
     {"{count} interrupted updates may be this reader's, and nothing tells which",
      "中断されたアップデート {count} 件のどれかがこのリーダーのものかもしれませんが、"
      "どれなのかは分かりません",
      "有 {count} 筆中斷的更新可能屬於這台讀卡機，但無法得知是哪一筆"}},
    {Phrase::kFinishChosenJournal,
     {"nothing was written; if you are sure which reader this is, finish its update with "
      "`{command}` (its journal from the list above)",
      "何も書き込んでいません。どのリーダーか確かなら、`{command}` でアップデートを完了させて"
      "ください (記録は上の一覧から選びます)",
      "沒有寫入任何資料；若您確定這是哪一台讀卡機，請用 `{command}` 完成更新 "
      "(記錄請從上方清單選擇)"}},
    {Phrase::kNoReaderWithIndex,
     {"no reader with index {index} ({found} found)",
      "番号 {index} のリーダーはありません (見つかったリーダーは {found} 台)",
      "沒有編號 {index} 的讀卡機 (共找到 {found} 台)"}},
    {Phrase::kNoReaderWithSerial,
     {"no reader with serial number {serial} ({found} found)",
      "シリアル番号 {serial} のリーダーはありません (見つかったリーダーは {found} 台)",
      "沒有序號為 {serial} 的讀卡機 (共找到 {found} 台)"}},
    {Phrase::kNoReaderAtPort,
     {"no reader at port {port} ({found} found)",
      "ポート {port} にリーダーはありません (見つかったリーダーは {found} 台)",
      "連接埠 {port} 上沒有讀卡機 (共找到 {found} 台)"}},
    {Phrase::kListShowsReaders,
     {"`kq4806-fwtool list` shows the readers with their index, port and serial number",
      "`kq4806-fwtool list` でリーダーの番号、ポート、シリアル番号を確認できます",
      "`kq4806-fwtool list` 會列出每台讀卡機的編號、連接埠與序號"}},
    {Phrase::kSeveralWithSerial,
     {"{count} readers answer to the serial number {serial}; nothing was done: {readers}",
      "シリアル番号 {serial} のリーダーが {count} 台あるため、何もしていません: {readers}",
      "有 {count} 台讀卡機的序號都是 {serial}，因此沒有執行任何動作：{readers}"}},
    {Phrase::kSeveralAtPort,
     {"{count} readers answer to the port {port}; nothing was done: {readers}",
      "ポート {port} のリーダーが {count} 台あるため、何もしていません: {readers}",
      "連接埠 {port} 上有 {count} 台讀卡機，因此沒有執行任何動作：{readers}"}},
    {Phrase::kNameOneByIndex,
     {"name one by its index: `kq4806-fwtool --reader N ...` (`kq4806-fwtool list` shows them)",
      "番号で 1 台を指定してください: `kq4806-fwtool --reader N ...` (番号は `kq4806-fwtool "
      "list` で確認できます)",
      "請用編號指定其中一台：`kq4806-fwtool --reader N ...` (編號可用 `kq4806-fwtool list` "
      "查看)"}},
    {Phrase::kReaderBusy,
     {"another program is using this reader, perhaps updating it",
      "別のプログラムがこのリーダーを使っています (アップデート中かもしれません)",
      "另一個程式正在使用這台讀卡機 (可能正在更新)"}},
    {Phrase::kReaderBusyPid,
     {"another program (pid {pid}) is using this reader, perhaps updating it",
      "別のプログラム (pid {pid}) がこのリーダーを使っています (アップデート中かもしれません)",
      "另一個程式 (pid {pid}) 正在使用這台讀卡機 (可能正在更新)"}},
    {Phrase::kFinishWithJournalRun,
     {"keep the reader plugged in and run `{command}`: the journal of this update lets any "
      "later run finish it",
      "リーダーを接続したまま `{command}` を実行してください。このアップデートの記録が"
      "残っているので、次に実行したときに最後まで完了できます",
      "請保持讀卡機連接，並執行 `{command}`：此次更新的記錄已保留，之後任何一次執行都能將它完成"}},
    {Phrase::kReaderAsItWas,
     {"the reader is as it was; run `{command}` to try again",
      "リーダーは元のままです。`{command}` でやり直せます",
      "讀卡機維持原狀；可執行 `{command}` 再試一次"}},
    {Phrase::kVersionUnreadable,
     {"the reader's firmware version could not be read",
      "リーダーのファームウェアのバージョンを読み取れませんでした", "無法讀取讀卡機的韌體版本"}},
    {Phrase::kImageMissing,
     {"the firmware this tool carries could not be loaded",
      "このツールに同梱のファームウェアを読み込めませんでした", "無法載入本工具內附的韌體"}},
    {Phrase::kReinstall,
     {"reinstall the tool", "ツールを再インストールしてください", "請重新安裝本工具"}},
    {Phrase::kNeedsYes,
     {"{command} needs --yes when standard input is no terminal; nothing was written",
      "標準入力が端末でないときは、{command} に --yes が必要です。何も書き込んでいません",
      "標準輸入不是終端機時，{command} 需要加上 --yes；沒有寫入任何資料"}},
    {Phrase::kUseYes, {"use --yes", "--yes を付けて実行してください", "請加上 --yes"}},
    {Phrase::kFileExists,
     {"{file} exists; nothing was read or written",
      "{file} はすでにあります。何も読み書きしていません",
      "{file} 已存在；沒有讀取或寫入任何資料"}},
    {Phrase::kForceOrAnotherFile,
     {"add --force to overwrite it, or name another file",
      "上書きするには --force を付けるか、別のファイル名を指定してください",
      "若要覆寫請加上 --force，或指定其他檔名"}},
    {Phrase::kCannotWrite,
     {"cannot write {file} ({reason})", "{file} に書き込めません ({reason})",
      "無法寫入 {file} ({reason})"}},
    {Phrase::kWritableFolder,
     {"name a file in a directory you may write to",
      "書き込み権限のあるフォルダーのファイルを指定してください",
      "請指定位於您有寫入權限之資料夾中的檔案"}},
    {Phrase::kCutOffNoDump,
     {"the reader's update was cut off: it holds no whole image to dump; nothing was written",
      "リーダーのアップデートが途中で止まっているため、保存できるイメージがありません。"
      "何も書き込んでいません",
      "讀卡機的更新已中斷，沒有完整的映像檔可以傾印；沒有寫入任何資料"}},
    {Phrase::kFinishUpdateFirst,
     {"finish its update first: `{command}`", "先にアップデートを完了させてください: `{command}`",
      "請先完成更新：`{command}`"}},
    {Phrase::kWroteDump,
     {"{reader}: wrote {length} bytes to {file}",
      "{reader}: {length} バイトを {file} に書き込みました",
      "{reader}：已將 {length} 位元組寫入 {file}"}},
    {Phrase::kCannotRead,
     {"cannot read {file} ({reason})", "{file} を読み込めません ({reason})",
      "無法讀取 {file} ({reason})"}},
    {Phrase::kLargerThanStorage,
     {"{file}: larger than any reader's storage",
      "{file}: どのリーダーの記憶域よりも大きいファイルです",
      "{file}：檔案比任何讀卡機的儲存空間都大"}},
    {Phrase::kRestoreRefused,
     {"{file}: {problem}; nothing was written", "{file}: {problem}。何も書き込んでいません",
      "{file}：{problem}；沒有寫入任何資料"}},
    {Phrase::kNothingWrittenAfter,
     {"{problem}; nothing was written", "{problem}。何も書き込んでいません",
      "{problem}；沒有寫入任何資料"}},
    {Phrase::kBackupDamaged,
     {"the backup's bytes no longer match its checksum: it is damaged",
      "バックアップの内容がチェックサムと一致しません。破損しています",
      "備份內容與其校驗和不符：備份已損壞"}},
    {Phrase::kAnotherIdentity,
     {"{file} holds another reader's identity (serial {serial}, the reader's is {own}); nothing "
      "was written",
      "{file} には別のリーダーの識別情報が入っています (シリアル番号 {serial}、このリーダーは "
      "{own})。何も書き込んでいません",
      "{file} 含有另一台讀卡機的識別資料 (序號 {serial}，這台讀卡機是 {own})；沒有寫入任何資料"}},
    {Phrase::kForceSharedIdentity,
     {"two readers would share one identity; if that is what you want, add --force",
      "2 台のリーダーが同じ識別情報を持つことになります。それでよければ --force を付けてください",
      "兩台讀卡機會使用相同的識別資料；若確定要這樣做，請加上 --force"}},
    {Phrase::kRestoreFileFacts,
     {"{file}: serial {serial}, {versions}", "{file}: シリアル番号 {serial}、{versions}",
      "{file}：序號 {serial}，{versions}"}},
    {Phrase::kReaderNowFacts,
     {"{reader}: serial {serial}", "{reader}: シリアル番号 {serial}", "{reader}：序號 {serial}"}},
    {Phrase::kReaderNowFactsFw2,
     {"{reader}: serial {serial}, FW2 {fw2}", "{reader}: シリアル番号 {serial}、FW2 {fw2}",
      "{reader}：序號 {serial}，FW2 {fw2}"}},
    {Phrase::kFromInterrupted,
     {"an interrupted update", "中断されたアップデートの状態", "中斷的更新狀態"}},
    {Phrase::kFromDamaged,
     {"damaged code ({versions})", "壊れたコード ({versions})", "已損壞的程式碼 ({versions})"}},
    {Phrase::kDamagedCode,
     {"the reader's code carries the carried firmware's version but not its bytes",
      "リーダーのコードは同梱のファームウェアと同じバージョンを名乗っていますが、中身が違います",
      "讀卡機的程式碼標示的版本與內附韌體相同，但內容不同"}},
    {Phrase::kStopAdviceUpdate,
     {"its journal lets `{command}` finish it; keep the reader plugged in",
      "リーダーを接続したまま `{command}` を実行すれば、記録をもとに完了できます",
      "請保持讀卡機連接，執行 `{command}` 即可依記錄完成更新"}},
    {Phrase::kStopAdviceRestore,
     {"run `{command}` again; keep the reader plugged in",
      "リーダーを接続したまま、もう一度 `{command}` を実行してください",
      "請保持讀卡機連接，並再次執行 `{command}`"}},
    {Phrase::kForceNewIdentity,
     {"if the file is this reader's own, run the command without --yes to be asked, or add "
      "--force",
      "ファイルがこのリーダー自身のものなら、--yes を付けずに実行して確認に答えるか、--force を付"
      "けてください",
      "若檔案確實屬於此讀卡機，請不加 --yes 執行並回答確認，或加上 --force"}},
    {Phrase::kRestoreTheFileAgain,
     {"write the file back again with the restore command",
      "restore コマンドでファイルをもう一度書き戻してください", "請用 restore 指令再次寫回該檔案"}},
    {Phrase::kFromInterruptedRestore, {"an interrupted restore", "中断された復元", "中斷的還原"}},
    {Phrase::kNoRightsLinux,
     {"this account may not use the card readers: updating a reader needs root's rights",
      "このアカウントではカードリーダーを使えません: リーダーのアップデートには root "
      "権限が必要です",
      "此帳戶無法使用讀卡機：更新讀卡機需要 root 權限"}},
    {Phrase::kNoRightsDetailLocks,
     {"without XDG_RUNTIME_DIR the tool has no private directory for its lock files",
      "XDG_RUNTIME_DIR がないため、ロックファイル用の専用ディレクトリがありません",
      "未設定 XDG_RUNTIME_DIR，因此沒有存放鎖定檔的專用目錄"}},
    {Phrase::kNoAccessLinux,
     {"no access to {device} ({reason}): updating a reader needs root's rights",
      "{device} にアクセスできません ({reason}): リーダーのアップデートには root 権限が必要です",
      "無法存取 {device} ({reason})：更新讀卡機需要 root 權限"}},
    {Phrase::kNoAccessDetailLinux,
     {"the reader's vendor commands need its SCSI device opened for writing, which the system "
      "leaves to root",
      "リーダー固有のコマンドには SCSI デバイスを書き込み用に開く必要があり、それができるのは "
      "root だけです",
      "讀卡機的廠商指令需要以寫入模式開啟其 SCSI 裝置，而系統只允許 root 這樣做"}},
    {Phrase::kRunAsRoot,
     {"run it with root's rights: `{pkexec}` (or `{sudo}`)",
      "root 権限で実行してください: `{pkexec}` (または `{sudo}`)",
      "請以 root 權限執行：`{pkexec}` (或 `{sudo}`)"}},
    {Phrase::kNoRightsWindows,
     {"no access to the reader's disk: the tool needs an administrator's rights",
      "リーダーのディスクにアクセスできません: 管理者の権限が必要です",
      "無法存取讀卡機的磁碟：本工具需要系統管理員權限"}},
    {Phrase::kRunAsAdministrator,
     {"open a command prompt as administrator and run `{command}` there",
      "管理者としてコマンド プロンプトを開き、そこで `{command}` を実行してください",
      "請以系統管理員身分開啟命令提示字元，並在其中執行 `{command}`"}},
    {Phrase::kListHeadDevice, {"DEVICE", "デバイス", "裝置"}},
    {Phrase::kListHeadUsb, {"USB", "ポート", "連接埠"}},
    {Phrase::kListHeadSerial, {"SERIAL", "シリアル番号", "序號"}},
    {Phrase::kListHeadStorage, {"STORAGE", "格納先", "儲存方式"}},
    {Phrase::kListHeadFlash, {"FLASH", "フラッシュ", "快閃記憶體"}},
    {Phrase::kStorageSpi, {"SPI flash", "SPI フラッシュ", "SPI 快閃記憶體"}},
    {Phrase::kStorageSectors, {"sector storage", "セクター領域", "磁區儲存"}},
    {Phrase::kFlashUnknown, {"unknown", "不明", "未知"}},
    {Phrase::kMakerAndSize, {"{maker}, {size}", "{maker}、{size}", "{maker}，{size}"}},
    {Phrase::kSizeUnknown, {"size unknown", "容量不明", "容量未知"}},
    {Phrase::kStateBusy, {"busy", "使用中", "使用中"}},
    {Phrase::kStateInterrupted,
     {"interrupted: `check` tells more", "中断あり: 詳しくは `check`",
      "已中斷：詳情請執行 `check`"}},
    {Phrase::kStateBlank, {"blank", "未書き込み", "空白"}},
    {Phrase::kBackupsHeadTime, {"TIME", "日時", "時間"}},
    {Phrase::kBackupsHeadFlash, {"FLASH", "フラッシュ", "快閃記憶體"}},
    {Phrase::kBackupsHeadChecksum, {"CHECKSUM", "チェックサム", "校驗和"}},
    {Phrase::kBackupsHeadFile, {"FILE", "ファイル", "檔案"}},
    {Phrase::kIntact, {"intact", "正常", "完好"}},
    {Phrase::kDamaged, {"DAMAGED", "破損", "已損壞"}},
    {Phrase::kNoChecksum, {"no checksum", "チェックサムなし", "無校驗和"}},
    {Phrase::kUnreadable, {"unreadable", "読み取り不可", "無法讀取"}},
    {Phrase::kNotOurs, {" (not ours)", " (このツールのものではありません)", " (非本工具所建立)"}},
    {Phrase::kNoBackups,
     {"no backups yet (they are kept in {folder})",
      "バックアップはまだありません (保存先: {folder})", "目前還沒有備份 (存放位置：{folder})"}},
    {Phrase::kNoEmulatedBackups,
     {"no backups of emulated readers yet (they are kept in {folder}); backups of real readers "
      "are in {other}",
      "エミュレートしたリーダーのバックアップはまだありません (保存先: {folder})。"
      "実機のリーダーのバックアップは {other} にあります",
      "目前還沒有模擬讀卡機的備份 (存放位置：{folder})；實體讀卡機的備份存放在 {other}"}},
    {Phrase::kNoRealBackups,
     {"no backups of real readers yet (they are kept in {folder}); backups of emulated readers "
      "(--emulate) are in {other}",
      "実機のリーダーのバックアップはまだありません (保存先: {folder})。エミュレートした"
      "リーダー (--emulate) のバックアップは {other} にあります",
      "目前還沒有實體讀卡機的備份 (存放位置：{folder})；模擬讀卡機 (--emulate) 的備份存放在 "
      "{other}"}},
    {Phrase::kCarriedImage,
     {"carried image: {length} bytes (FW1 {fw1}, FW2 {fw2})",
      "同梱のイメージ: {length} バイト (FW1 {fw1}、FW2 {fw2})",
      "內附映像檔：{length} 位元組 (FW1 {fw1}，FW2 {fw2})"}},
    {Phrase::kCarriedVersions,
     {"FW1 version {fw1}, FW2 version {fw2}", "FW1 バージョン {fw1}、FW2 バージョン {fw2}",
      "FW1 版本 {fw1}，FW2 版本 {fw2}"}},
    {Phrase::kPartsHeadRow, {"ROW", "行", "列"}},
    {Phrase::kPartsHeadMaker, {"MAKER", "メーカー", "廠商"}},
    {Phrase::kPartsHeadPart, {"PART", "品名", "型號"}},
    {Phrase::kPartsHeadSize, {"SIZE", "容量", "容量"}},
    {Phrase::kPartsHeadIdentification, {"IDENTIFICATION", "識別", "識別"}},
    {Phrase::kPartsHeadPage, {"PAGE", "ページ", "頁面"}},
    {Phrase::kPartsHeadStatus, {"STATUS", "状態", "狀態"}},
    {Phrase::kPartsHeadRead, {"READ", "読込", "讀取"}},
    {Phrase::kPartsHeadProgram, {"PROGRAM", "書込", "寫入"}},
    {Phrase::kPartsHeadErase, {"ERASE", "消去", "抹除"}},
    {Phrase::kPartUnknownMaker, {"unknown maker", "不明なメーカー", "未知廠商"}},
    {Phrase::kPartOthersOfMaker,
     {"other {maker} parts", "{maker} のその他の品種", "{maker} 的其他型號"}},
    {Phrase::kPartNeverIdentified, {"never identified", "識別されない行", "不會被識別"}},
    {Phrase::kAnyOtherMaker,
     {"any other maker byte", "上記以外のメーカーバイト", "其他任何廠商位元組"}},
    {Phrase::kAnyOtherDevice,
     {"{makers}, any other device", "{makers}、上記以外のデバイス", "{makers}，其他任何裝置"}},
    {Phrase::kOr, {" or ", " または ", " 或 "}},
    {Phrase::kPollColumns,
     {"STATUS, READ, PROGRAM, ERASE: how often the tool polls the part's status, in "
      "milliseconds, after a status write, a read, a page program and a chip erase.",
      "状態・読込・書込・消去: ステータスの書き込み、読み込み、ページ書き込み、チップ消去の"
      "あとに、ツールがチップの状態を確かめる間隔 (ミリ秒) です。",
      "狀態、讀取、寫入、抹除：在寫入狀態、讀取、頁面寫入與整片抹除之後，本工具查詢晶片狀態的"
      "間隔 (毫秒)。"}},
    {Phrase::kJournalsHeadJournal, {"JOURNAL", "記録", "記錄"}},
    {Phrase::kJournalsHeadReader, {"READER", "リーダー", "讀卡機"}},
    {Phrase::kJournalsHeadPort, {"PORT", "ポート", "連接埠"}},
    {Phrase::kJournalsHeadStopped, {"STOPPED", "中断日時", "中斷時間"}},
    {Phrase::kAnotherUsersFolder,
     {"(another user's folder)", "(別のユーザーのフォルダー)", "(其他使用者的資料夾)"}},
    {Phrase::kStopHeldBack,
     {kStopHeldBackText,
      "\nリーダーに書き込んでいます。いま止めると書き込みが途中で終わってしまいます。"
      "それでも止めるには、もう一度 Ctrl-C を押してください\n",
      "\n正在寫入讀卡機；現在停止會讓寫入無法完成。若仍要停止，請再按一次 Ctrl-C\n"}},
    {Phrase::kStopped,
     {kStoppedText, "\n中止しました: リーダーのアップデートは完了していません",
      "\n已停止：讀卡機的更新尚未完成"}},
    {Phrase::kStopBeforeAdvice, {"; ", "。", "；"}},
};

constexpr bool InPhraseOrder() {
  for (std::size_t i = 0; i < std::size(kPhrases); ++i) {
    if (static_cast<std::size_t>(kPhrases[i].id) != i)
      return false;
  }
  return std::size(kPhrases) == kPhraseCount;
}
static_assert(InPhraseOrder(), "kPhrases must list every Phrase once, in the enum's order");
// --- end of the phrases' block.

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

static_assert(std::size(kLines) == static_cast<std::size_t>(Line::kRestoreNamesNobody) + 1);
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

// --- The phrases.
std::string_view Say(Language language, Phrase phrase) {
  return kPhrases[static_cast<std::size_t>(phrase)].words.In(language);
}

std::string Say(Language language, Phrase phrase,
                std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  return FillFields(Say(language, phrase), values);
}

const StopTexts& StopTextsIn(Language language) {
  static constexpr StopTexts kEnglish{};
  static const StopTexts kJapanese{
      kPhrases[static_cast<std::size_t>(Phrase::kStopHeldBack)].words.japanese.data(),
      kPhrases[static_cast<std::size_t>(Phrase::kStopped)].words.japanese.data(),
      kPhrases[static_cast<std::size_t>(Phrase::kStopBeforeAdvice)].words.japanese.data()};
  static const StopTexts kChinese{
      kPhrases[static_cast<std::size_t>(Phrase::kStopHeldBack)].words.chinese.data(),
      kPhrases[static_cast<std::size_t>(Phrase::kStopped)].words.chinese.data(),
      kPhrases[static_cast<std::size_t>(Phrase::kStopBeforeAdvice)].words.chinese.data()};
  switch (language) {
    case Language::kJapanese:
      return kJapanese;
    case Language::kChineseTraditional:
      return kChinese;
    case Language::kEnglish:
      break;
  }
  return kEnglish;
}
// --- end of the phrases.

std::string_view Say(Language language, FlowLine line) {
  return kFlowLines[static_cast<std::size_t>(line)].In(language);
}

std::string Fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  return FillFields(text, values);
}

}  // namespace kq::cli
