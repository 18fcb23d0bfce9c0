#include "res/string_table.h"

#include <algorithm>
#include <span>

namespace kq {
namespace {

struct StringTableEntry {
  MessageId id;
  std::string_view text;
};

struct LanguageTable {
  LanguageId language;
  std::span<const StringTableEntry> entries;
};

// The Japanese table holds the English failure texts and 102, as the product's resources do;
// it alone has the block of 528. "\u3000" is the ideographic space of the Japanese text.
constexpr StringTableEntry kChineseTaiwan[] = {
    {msg::kFwIsLatest, "韌體為最新版本"},
    {msg::kOldFirmware, "裝置中為較舊的韌體版本, 請執行韌體更新\r\n更新過程中請勿從電腦拔除裝置"},
    {msg::kUpToDate, "裝置中的韌體已經是最新版本"},
    {msg::kConnectDevice, "請插入USB裝置"},
    {msg::kDeviceNotFound, "找不到裝置!\n請檢查裝置"},
    {msg::kEraseFailed, "清除晶片失敗!"},
    {msg::kReadBackFailed, "讀取資料錯誤!"},
    {msg::kBlockReadFailed, "讀取錯誤!"},
    {msg::kSectionReadFailed, "讀取錯誤!"},
    {msg::kVerifyFailed, "比對錯誤!"},
    {msg::kWriteFailed, "寫入錯誤!"},
    {msg::kResetFailed, "重啟錯誤!"},
    {msg::kNewChip, "空晶片!"},
    {msg::kInterruptedUpdate,
     "此裝置先前的韌體更新未完成, 請執行韌體更新以完成更新\r\n更新過程中請勿從電腦拔除裝置"},
    {msg::kJournalFailed, "無法儲存更新記錄!"},
    {msg::kReaderBeingUpdated,
     "其他程式正在更新此裝置, 請等待更新完成\r\n更新過程中請勿從電腦拔除裝置"},
    {msg::kReaderInUse, "其他程式正在使用此裝置, 請稍後再試"},
    {msg::kNotTheCheckedReader, "裝置與檢查時不同!"},
    {msg::kJournalNotChosen,
     "找到可能屬於此裝置的未完成韌體更新記錄, 但無法確認屬於此裝置, 因此未寫入任何資料"},
    {msg::kDamagedFirmware, "裝置中的韌體已損壞, 請執行韌體更新\r\n更新過程中請勿從電腦拔除裝置"},
    {msg::kJournalQuestion,
     "找到可能屬於此裝置的未完成韌體更新:\r\n\r\n序號: {serial}\r\n裝置: {model}\r\n連接埠: "
     "{place}\r\n中斷時間: {time}\r\n\r\n這是同一個裝置嗎? 請僅在確定時選擇「是」, 將以該裝置的"
     "識別資料完成更新"},
    // What the main window says of its own doings.
    {msg::kClosesWhenSafe, "裝置處於安全狀態後，視窗將自動關閉。"},
    {msg::kCheckingDevice, "正在檢查裝置…"},
    {msg::kErasingFirmware, "正在清除舊韌體…"},
    {msg::kWritingFirmware, "正在寫入新韌體…"},
    {msg::kReadingFirmwareBack, "正在讀回已寫入的韌體…"},
    {msg::kVerifyingFirmware, "正在驗證韌體…"},
    {msg::kRestartingDevice, "正在重新啟動裝置…"},
    {msg::kKeepDeviceConnected, "更新完成前，請勿拔除裝置。"},
    {msg::kLooksAgainSoon, "幾秒後將自動再次檢查。"},
    {msg::kStoppedLookingAgain, "已停止自動檢查。裝置重新啟動或重新連接後，將自動再次檢查。"},
    {msg::kCheckFailedPlugAgain, "無法讀取裝置。請拔除裝置後重新插入。"},
    {msg::kNoFirmwareOfThisProduct,
     "裝置的記憶體中沒有本產品的韌體（空白或其他廠商的晶片），因此無法更新。"},
    {msg::kCarriedImageUnreadable, "無法讀取本工具內附的韌體，因此無法更新。請重新安裝本工具。"},
    {msg::kRecordNotesHeading, "關於更新記錄："},
    {msg::kUnfinishedUpdateFacts,
     "未完成的更新：序號 {serial}，{model}，連接埠 {place}，中斷時間 {time}"},
    {msg::kJournalRefusedNote, "無法使用更新記錄 {journal}：{problem}"},
    {msg::kJournalSetAsideNote, "無法使用更新記錄 {journal}：{problem}；已另存為 {name}"},
    {msg::kChosenJournalMisfitsNote, "更新記錄 {journal} 與此讀卡機不符：{problem}"},
    {msg::kNoJournalPlaceNote, "沒有可保存更新記錄的位置"},
    {msg::kBackupNotKeptNote, "無法保存讀卡機的備份：{problem}"},
    {msg::kJournalNotWrittenNote, "無法寫入更新記錄：{problem}"},
    {msg::kProgressNotRecordedNote, "無法將寫入進度記入更新記錄：{problem}"},
    {msg::kEraseChangedNothingNote, "抹除在變更任何內容之前就失敗了：讀卡機維持原狀"},
    {msg::kChecksumMismatchNote,
     "組態區塊與其尾端區塊中的檢查碼不符；由於沒有屬於它的更新記錄，仍視為讀卡機本身的區塊"},
    {msg::kLayoutBeyondPartNote,
     "組態區塊宣告的韌體大於快閃記憶體的容量（{problem}），因此未讀取；沒有更新記錄可以說明它原本"
     "應有的內容"},
    // Why a write wrote nothing.
    {msg::kImageTooLargeRefusal,
     "韌體（{image} 位元組）大於此讀卡機的快閃記憶體（{part} 位元組），未寫入任何資料"},
    {msg::kStorageUnreadableRefusal, "無法讀取讀卡機的記憶體，無法保存其內容，未寫入任何資料"},
    {msg::kAnotherIdentityRefusal,
     "此映像檔會讓讀卡機變成另一個裝置（序號 {serial}，目前為 {own}）；未經您同意，未寫入任何資料"},
    {msg::kNoIdentityRefusal,
     "此讀卡機的記憶體中沒有任何裝置的識別資料；映像檔會給它序號 {serial}。未經您同意，未寫入任何"
     "資料"},
    {msg::kJournalInUseRefusal,
     "中斷作業的更新記錄 {journal} 正由執行中的更新使用，未寫入任何資料"},
    {msg::kRestoreImageMissingRefusal,
     "記錄中沒有完整保存中斷的還原所用的映像檔（{journal}），未寫入任何資料。請再次還原該檔案"},
};

constexpr StringTableEntry kEnglishUs[] = {
    {msg::kFwIsLatest, "FW is latest."},
    {msg::kOldFirmware,
     "The FW in the device is an older version. Please run the firmware update. \r\nDuring the "
     "update process, do not remove the device from the computer."},
    {msg::kUpToDate, "The FW in the device is the latest version."},
    {msg::kConnectDevice, "Please connect an USB device."},
    {msg::kDeviceNotFound, "Can't Find the device!\nPlease Check the device."},
    {msg::kEraseFailed, "Erase chip error!!!"},
    {msg::kReadBackFailed, "Read configure error!!!"},
    {msg::kBlockReadFailed, "EEPROM read failure!"},
    {msg::kSectionReadFailed, "Read FW error!!!"},
    {msg::kVerifyFailed, "Verify configure error!!!"},
    {msg::kWriteFailed, "Write configure error!!!"},
    {msg::kResetFailed, "Force CPU reset error!!!"},
    {msg::kNewChip, "New Chip."},
    {msg::kInterruptedUpdate,
     "An earlier firmware update of the device was interrupted. Please run the firmware update "
     "to finish it. \r\nDuring the update process, do not remove the device from the computer."},
    {msg::kJournalFailed, "Cannot save the update journal!!!"},
    {msg::kReaderBeingUpdated,
     "Another program is updating the device. Please wait until it has finished. \r\nDuring the "
     "update process, do not remove the device from the computer."},
    {msg::kReaderInUse, "Another program is using the device. Please try again in a moment."},
    {msg::kNotTheCheckedReader, "Not the device that was checked!!!"},
    {msg::kJournalNotChosen,
     "An unfinished firmware update may belong to the device, but it could not be matched to the "
     "device with certainty, so nothing was written."},
    {msg::kDamagedFirmware,
     "The FW in the device is damaged. Please run the firmware update. \r\nDuring the update "
     "process, do not remove the device from the computer."},
    {msg::kJournalQuestion,
     "An unfinished firmware update was found that may belong to this device:\r\n\r\nSerial "
     "number: {serial}\r\nDevice: {model}\r\nPort: {place}\r\nStopped: {time}\r\n\r\nIs this "
     "that device? Choose Yes only if you are sure: the update is then finished with that "
     "device's identity."},
    // What the main window says of its own doings.
    {msg::kClosesWhenSafe, "The window will close by itself as soon as the device is safe."},
    {msg::kCheckingDevice, "Checking the device…"},
    {msg::kErasingFirmware, "Erasing the old firmware…"},
    {msg::kWritingFirmware, "Writing the new firmware…"},
    {msg::kReadingFirmwareBack, "Reading the firmware back…"},
    {msg::kVerifyingFirmware, "Verifying the firmware…"},
    {msg::kRestartingDevice, "Restarting the device…"},
    {msg::kKeepDeviceConnected, "Do not remove the device until the update has finished."},
    {msg::kLooksAgainSoon, "The tool looks again by itself in a few seconds."},
    {msg::kStoppedLookingAgain,
     "The tool has stopped looking for now. It looks again by itself when the device restarts or "
     "is plugged in again."},
    {msg::kCheckFailedPlugAgain,
     "The device could not be read. Please unplug it and plug it in again."},
    {msg::kNoFirmwareOfThisProduct,
     "The device's memory holds no firmware of this product (a new or foreign chip), so it "
     "cannot be updated."},
    {msg::kCarriedImageUnreadable,
     "The firmware that comes with this tool cannot be read, so nothing can be updated. Please "
     "install the tool again."},
    {msg::kRecordNotesHeading, "About the update records:"},
    {msg::kUnfinishedUpdateFacts,
     "Unfinished update: serial number {serial}, {model}, port {place}, stopped {time}"},
    {msg::kJournalRefusedNote, "the journal {journal} cannot be used: {problem}"},
    {msg::kJournalSetAsideNote,
     "the journal {journal} cannot be used: {problem}; it is set aside as {name}"},
    {msg::kChosenJournalMisfitsNote, "the journal {journal} does not fit this reader: {problem}"},
    {msg::kNoJournalPlaceNote, "no place to keep the update journal"},
    {msg::kBackupNotKeptNote, "cannot keep a backup of the reader: {problem}"},
    {msg::kJournalNotWrittenNote, "cannot write the update journal: {problem}"},
    {msg::kProgressNotRecordedNote, "cannot record the write's progress in the journal: {problem}"},
    {msg::kEraseChangedNothingNote,
     "the erase failed before it changed anything: the reader is as it was"},
    {msg::kChecksumMismatchNote,
     "the configuration block does not match the checksum in its trailer; with no journal for "
     "it, the block is taken as the reader's own"},
    {msg::kLayoutBeyondPartNote,
     "the configuration block declares more code than the flash holds ({problem}), so it was "
     "not read; no journal tells what the block should be"},
    // Why a write wrote nothing.
    {msg::kImageTooLargeRefusal,
     "the firmware ({image} bytes) is larger than this reader's flash ({part} bytes): nothing "
     "was written"},
    {msg::kStorageUnreadableRefusal,
     "the reader's storage could not be read, so what it holds could not be kept: nothing was "
     "written"},
    {msg::kAnotherIdentityRefusal,
     "the image would give this reader another identity (serial number {serial} instead of "
     "{own}): nothing was written without your word for it"},
    {msg::kNoIdentityRefusal,
     "this reader's storage names no reader, and the image would give it the serial number "
     "{serial}: nothing was written without your word for it"},
    {msg::kJournalInUseRefusal,
     "the journal {journal} of the interrupted job is in use by an update that is running: "
     "nothing was written"},
    {msg::kRestoreImageMissingRefusal,
     "the image of the interrupted restore is not kept whole beside its journal {journal}: "
     "nothing was written; restore the file again"},
};

constexpr StringTableEntry kJapanese[] = {
    {msg::kFwIsLatest, "FW is latest."},
    {msg::kOldFirmware,
     "接続中製品のFWは旧バージョンです。FWアップデートを実行してください。\r\n※注意※\u3000アップデ"
     "ート作業中は、接続中の機器を取り外さないでください。\r\n故障の原因となります。"},
    {msg::kUpToDate, "接続している製品のFWは最新です。"},
    {msg::kConnectDevice, "該当製品を接続してください"},
    {msg::kDeviceNotFound, "Can't Find the device!\nPlease Check the device."},
    {msg::kEraseFailed, "Erase chip error!!!"},
    {msg::kReadBackFailed, "Read configure error!!!"},
    {msg::kBlockReadFailed, "EEPROM read failure!"},
    {msg::kSectionReadFailed, "Read FW error!!!"},
    {msg::kVerifyFailed, "Verify configure error!!!"},
    {msg::kWriteFailed, "Write configure error!!!"},
    {msg::kResetFailed, "Force CPU reset error!!!"},
    {msg::kNewChip, "New Chip."},
    {msg::kUpdateComplete, "アップデート完了"},
    {msg::kInterruptedUpdate,
     "接続中製品の前回のFWアップデートは完了していません。FWアップデートを実行して完了させてくだ"
     "さい。\r\n※注意※\u3000アップデート作業中は、接続中の機器を取り外さないでください。\r\n"
     "故障の原因となります。"},
    {msg::kJournalFailed, "Cannot save the update journal!!!"},
    {msg::kReaderBeingUpdated,
     "他のプログラムが接続中製品のFWをアップデートしています。終了するまでお待ちください。\r\n※"
     "注意※\u3000アップデート作業中は、接続中の機器を取り外さないでください。"},
    {msg::kReaderInUse,
     "他のプログラムが接続中製品を使用しています。しばらくしてから再度お試しください。"},
    {msg::kNotTheCheckedReader, "Not the device that was checked!!!"},
    {msg::kJournalNotChosen,
     "接続中製品のものと思われる未完了のFWアップデートがありますが、接続中製品のものと確認できな"
     "かったため、何も書き込んでいません。"},
    {msg::kDamagedFirmware,
     "接続中製品のFWが破損しています。FWアップデートを実行してください。\r\n※注意※\u3000アップ"
     "デート作業中は、接続中の機器を取り外さないでください。\r\n故障の原因となります。"},
    {msg::kJournalQuestion,
     "接続中製品のものと思われる未完了のFWアップデートが見つかりました:\r\n\r\nシリアル番号: "
     "{serial}\r\n製品: {model}\r\nポート: {place}\r\n中断日時: {time}\r\n\r\nこの製品で間"
     "違いありませんか? 確かな場合のみ「はい」を選んでください。その製品の識別情報でアップデー"
     "トを完了します。"},
    // What the main window says of its own doings.
    {msg::kClosesWhenSafe, "製品が安全な状態になり次第、ウィンドウを自動的に閉じます。"},
    {msg::kCheckingDevice, "製品を確認しています…"},
    {msg::kErasingFirmware, "古いFWを消去しています…"},
    {msg::kWritingFirmware, "新しいFWを書き込んでいます…"},
    {msg::kReadingFirmwareBack, "書き込んだFWを読み出しています…"},
    {msg::kVerifyingFirmware, "FWを照合しています…"},
    {msg::kRestartingDevice, "製品を再起動しています…"},
    {msg::kKeepDeviceConnected, "アップデートが完了するまで、製品を取り外さないでください。"},
    {msg::kLooksAgainSoon, "数秒後に自動的にもう一度確認します。"},
    {msg::kStoppedLookingAgain,
     "自動確認をいったん終了しました。製品が再起動するか、接続し直されると、自動的にもう一度確認"
     "します。"},
    {msg::kCheckFailedPlugAgain,
     "製品を読み取れませんでした。製品を一度取り外し、接続し直してください。"},
    {msg::kNoFirmwareOfThisProduct,
     "製品のメモリーに本製品のFWがありません（新品または他社製のチップ）。アップデートできません"
     "。"},
    {msg::kCarriedImageUnreadable,
     "本ツールに含まれるFWを読み込めないため、アップデートできません。ツールを再インストールしてく"
     "ださい。"},
    {msg::kRecordNotesHeading, "アップデート記録について："},
    {msg::kUnfinishedUpdateFacts,
     "未完了のアップデート：シリアル番号 {serial}、{model}、ポート {place}、中断日時 {time}"},
    {msg::kJournalRefusedNote, "アップデート記録 {journal} は使えません：{problem}"},
    {msg::kJournalSetAsideNote,
     "アップデート記録 {journal} は使えません：{problem}。{name} として別に保管しました"},
    {msg::kChosenJournalMisfitsNote,
     "アップデート記録 {journal} はこのリーダーに合いません：{problem}"},
    {msg::kNoJournalPlaceNote, "アップデート記録を保存する場所がありません"},
    {msg::kBackupNotKeptNote, "リーダーのバックアップを保存できません：{problem}"},
    {msg::kJournalNotWrittenNote, "アップデート記録を書き込めません：{problem}"},
    {msg::kProgressNotRecordedNote, "書き込みの進み具合をアップデート記録に残せません：{problem}"},
    {msg::kEraseChangedNothingNote, "消去は何も変えないうちに失敗しました。リーダーは元のままです"},
    {msg::kChecksumMismatchNote,
     "構成ブロックがトレーラーのチェックサムと一致しません。このブロックのアップデート記録がないた"
     "め、リーダー自身のブロックとして扱います"},
    {msg::kLayoutBeyondPartNote,
     "構成ブロックがフラッシュの容量より大きいコードを示しているため（{problem}）、読み取りません"
     "でした。本来の内容を示すアップデート記録もありません"},
    // Why a write wrote nothing.
    {msg::kImageTooLargeRefusal,
     "FW（{image} バイト）がこのリーダーのフラッシュ（{part} バイト）より大きいため、何も書き込み"
     "ませんでした"},
    {msg::kStorageUnreadableRefusal,
     "リーダーのメモリーを読み取れず、その内容を保存できないため、何も書き込みませんでした"},
    {msg::kAnotherIdentityRefusal,
     "このイメージはリーダーを別の製品（シリアル番号 {serial}、現在は {own}）にします。同意がない"
     "ため、何も書き込みませんでした"},
    {msg::kNoIdentityRefusal,
     "このリーダーのメモリーはどの製品も示していません。イメージはシリアル番号 {serial} を与えま"
     "す。同意がないため、何も書き込みませんでした"},
    {msg::kJournalInUseRefusal,
     "中断した作業のアップデート記録 {journal} は実行中のアップデートが使用しているため、何も書き"
     "込みませんでした"},
    {msg::kRestoreImageMissingRefusal,
     "中断した復元のイメージがアップデート記録 {journal} のそばに完全な形で残っていないため、何も"
     "書き込みませんでした。ファイルをもう一度復元してください"},
};

// The order in which the loader falls back to another language for a missing block.
constexpr LanguageTable kLanguageTables[] = {
    {kLanguageEnglishUs, kEnglishUs},
    {kLanguageJapanese, kJapanese},
    {kLanguageChineseTaiwan, kChineseTaiwan},
};

const LanguageTable* FindLanguage(LanguageId language) {
  for (const auto& table : kLanguageTables) {
    if (table.language == language)
      return &table;
  }
  return nullptr;
}

bool TableHasBlock(const LanguageTable& table, int block) {
  return std::any_of(table.entries.begin(), table.entries.end(), [block](const auto& entry) {
    return StringTableBlockNumber(entry.id) == block;
  });
}

const LanguageTable* ChooseBlockLanguage(LanguageId language, int block) {
  const LanguageTable* wanted = FindLanguage(language);
  if (wanted != nullptr && TableHasBlock(*wanted, block))
    return wanted;
  for (const auto& table : kLanguageTables) {
    if (TableHasBlock(table, block))
      return &table;
  }
  return nullptr;
}

}  // namespace

int StringTableBlockNumber(MessageId id) {
  return id < 0 ? 0 : id / 16 + 1;
}

bool HasStringTableBlock(LanguageId language, int block) {
  const LanguageTable* table = FindLanguage(language);
  return table != nullptr && TableHasBlock(*table, block);
}

std::optional<std::string> LoadStringFor(LanguageId language, MessageId id) {
  const LanguageTable* table = ChooseBlockLanguage(language, StringTableBlockNumber(id));
  if (table == nullptr)
    return std::nullopt;
  for (const auto& entry : table->entries) {
    if (entry.id == id)
      return std::string(entry.text);
  }
  return std::nullopt;
}

}  // namespace kq
