#include <algorithm>
#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/failure_words.h"
#include "cli/reader_description.h"
#include "cli/text_table.h"
#include "discovery/reader_hold.h"
#include "ports/device_text.h"

namespace kq::cli {
namespace {

// What became of one reader.
struct ReaderResult {
  std::string label;
  nlohmann::json identity;
  ReaderReach reach;
  std::string before = "-";
  std::string after = "-";
  std::string result = "failed";
  MessageId messageId = 0;
  std::string message;
  std::string next;
  bool failed = true;
};

// Stop requests are held back while any reader's flash is changing.
class FlashChangeCount {
 public:
  explicit FlashChangeCount(const std::function<void(bool)>& watcher) : watcher_(watcher) {}
  // The watcher for one reader's host: it reports each change of that reader's state once.
  std::function<void(bool)> ForOneReader() {
    auto changing = std::make_shared<bool>(false);
    return [this, changing](bool now) {
      if (now == *changing)
        return;
      *changing = now;
      std::lock_guard hold(lock_);
      count_ += now ? 1 : -1;
      if (watcher_ && count_ == (now ? 1 : 0))
        watcher_(now);
    };
  }

 private:
  const std::function<void(bool)>& watcher_;
  std::mutex lock_;
  int count_ = 0;
};

void Fail(ReaderResult& result, const ToolRun& run, MessageId id) {
  const std::optional<WriteRefusal>& refusal = run.State().refusal;
  const Outcome outcome = refusal ? Refused(run, *refusal) : run.Failure(id);
  result.messageId = id;
  result.message = outcome.what;
  result.next = outcome.next;
}

// Holds the reader the run works on (by its USB node) for the whole of its check and update, as
// a single reader's update does; nothing when it is not found.
std::unique_ptr<ReaderHold> HoldTheReader(ToolRun& run) {
  DeviceList& readers = run.FindReaders();
  std::unique_ptr<ReaderHold> hold;
  if (const DeviceRecord* reader = ChosenReader(readers, run.Context().choice);
      reader != nullptr && !reader->busy) {
    hold = std::make_unique<ReaderHold>(run.Context().ports, *reader);
  }
  FreeDeviceList(readers);
  if (hold != nullptr && hold->held())
    run.Context().ports.held = hold.get();
  return hold;
}

// One reader's run: its own procedures' host and state.
struct ReaderWork {
  std::unique_ptr<TerminalHost> host;
  std::unique_ptr<ToolRun> run;
  bool needsUpdate = false;
  std::string from;  // what the reader holds, in words, when it needs the update
};

// What a reader that needs the update holds, in words.
std::string FromWords(const ToolState& state, MessageId report, Language language) {
  if (report == msg::kInterruptedUpdate)
    return std::string(Words(language, TextId::kFromInterrupted));
  const std::string versions = VersionWords(state.deviceFw1Version, state.deviceFw2Version);
  if (report == msg::kDamagedFirmware)
    return Fill(Words(language, TextId::kFromDamaged), {{"versions", versions}});
  return versions;
}

// The check, and whether the reader needs the update; on the calling thread. A reader that
// journals may be, without proof which, is left alone: nobody is asked here.
void CheckOne(ReaderWork& work, ReaderResult& result, const Console& console) {
  ToolRun& run = *work.run;
  if (const MessageId failure = run.Check(); failure != 0) {
    Fail(result, run, failure);
    if (failure == msg::kJournalNotChosen) {
      result.message =
          "interrupted updates of other readers may be this one's, and nothing "
          "proves which: left alone";
      result.next = "choose its journal: `" +
                    SuggestedCommand(console.given, ReaderWords(result.reach, true), {"update"}) +
                    "`";
    }
    return;
  }
  const ToolState& state = run.State();
  result.before = state.deviceFw2Version.empty() ? "-" : state.deviceFw2Version;
  const MessageId report = run.Report();
  if (report == msg::kUpToDate || report == msg::kFwIsLatest) {
    result = {result.label,  result.identity,         result.reach,
              result.before, result.before,           "up to date",
              report,        run.MessageText(report), {},
              false};
    return;
  }
  if (report != msg::kOldFirmware && report != msg::kInterruptedUpdate &&
      report != msg::kDamagedFirmware) {
    result.message = "the reader's firmware version could not be read";
    return;
  }
  work.needsUpdate = true;
  work.from = FromWords(state, report, console.language);
}

// The update of a reader whose check offered it; on the calling thread.
void UpdateChecked(ToolRun& run, ReaderResult& result, const Console& console) {
  if (const MessageId failure = run.Update(); failure != 0) {
    Fail(result, run, failure);
    const ToolState& state = run.State();
    if (JournalFinishes(failure) && state.checked && state.checked->journal) {
      result.next = "keep the reader plugged in and run `" +
                    SuggestedCommand(console.given, ReaderWords(result.reach, true), {"update"}) +
                    "`: the journal of this update lets any later run finish it";
    }
    return;
  }
  const ToolState& state = run.State();
  result = {result.label,
            result.identity,
            result.reach,
            result.before,
            state.imageFw2Version,
            "updated",
            msg::kUpdateComplete,
            run.MessageText(msg::kUpdateComplete),
            {},
            false};
}

// The question about the readers that need the update: each with what it holds now.
std::string Question(const std::vector<ReaderWork>& work, const std::vector<ReaderResult>& results,
                     const ToolState& carried, Language language) {
  std::size_t count = 0;
  std::string readers;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (!work[i].needsUpdate)
      continue;
    ++count;
    readers += "  " + results[i].label + ": " + work[i].from + "\n";
  }
  const std::string to = VersionWords(carried.imageFw1Version, carried.imageFw2Version);
  return Fill(Words(language, TextId::kReadersNeedUpdate), {{"count", std::to_string(count)},
                                                            {"found", std::to_string(work.size())},
                                                            {"to", to}}) +
         "\n" + readers + std::string(Words(language, TextId::kConfirmUpdateThem));
}

std::vector<std::string> ResultTable(const std::vector<ReaderResult>& results, Language language) {
  const auto say = [language](TextId line) { return std::string(Words(language, line)); };
  std::vector<std::vector<std::string>> rows = {
      {say(TextId::kTableReader), say(TextId::kTableBefore), say(TextId::kTableAfter),
       say(TextId::kTableResult)}};
  for (const ReaderResult& r : results) {
    std::string outcome = say(r.failed                ? TextId::kResultFailed
                              : r.result == "updated" ? TextId::kResultUpdated
                                                      : TextId::kResultUpToDate);
    if (r.failed)
      outcome += ": " + r.message;
    rows.push_back({r.label, r.before, r.after, outcome});
  }
  return AlignedLines(rows);
}

nlohmann::json ResultJson(const ReaderResult& r) {
  nlohmann::json json = {{"reader", r.identity},
                         {"before", r.before},
                         {"after", r.after},
                         {"result", r.failed                ? "failed"
                                    : r.result == "updated" ? "updated"
                                                            : "up-to-date"},
                         {"message", r.message}};
  if (r.messageId != 0)
    json["messageId"] = r.messageId;
  if (!r.next.empty())
    json["advice"] = r.next;
  return json;
}

}  // namespace

Outcome RunUpdateAll(ToolPorts& ports, const Resources& resources, const Console& console,
                     const CommandOptions& options,
                     const std::function<void(bool)>& flashChangeWatcher) {
  TerminalHost finder(resources);
  ToolRun discovery(ports, finder, resources);
  if (auto refused = NobodyToAsk(console, options, "update --all"))
    return *refused;
  if (!discovery.LoadImage())
    return ImageMissing(discovery);
  std::vector<ReaderResult> results;
  {
    DeviceList& readers = discovery.FindReaders();
    for (int32_t i = 0; i < readers.count; ++i) {
      ReaderResult& result = results.emplace_back();
      result.label = ReaderLabel(i, readers.records[i], console.language);
      result.identity = ReaderJson(i, readers.records[i], ports.Discovery().tree);
      result.identity["usbInstanceId"] =
          Utf16ToUtf8(DeviceTextView(readers.records[i].usbInstanceId));
      result.reach = {ReaderChoice::First(), i,
                      Utf16ToUtf8(DeviceTextView(readers.records[i].serialNumber)),
                      Utf16ToUtf8(DeviceTextView(readers.records[i].usbLocation)), readers.count};
    }
    FreeDeviceList(readers);
  }
  if (results.empty())
    return NoReader(discovery, ports, console);

  // Every reader is checked first; only those that need it are offered the update.
  FlashChangeCount changes(flashChangeWatcher);
  std::vector<ReaderWork> work(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    work[i].host = std::make_unique<TerminalHost>(resources, console.board, results[i].label);
    work[i].host->SetFlashChangeWatcher(changes.ForOneReader());
    work[i].run = std::make_unique<ToolRun>(ports, *work[i].host, resources, console.language);
    const std::string node = results[i].identity["usbInstanceId"].get<std::string>();
    work[i].run->Context().choice =
        node.empty() ? ReaderChoice::Index(static_cast<int32_t>(i)) : ReaderChoice::UsbNode(node);
  }
  // Each reader's thread holds the reader from its check to the end of its update, with the
  // question between (the platform's locks belong to the thread that took them).
  std::latch checked(static_cast<std::ptrdiff_t>(work.size()));
  std::promise<bool> decided;
  const std::shared_future<bool> go = decided.get_future().share();
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < work.size(); ++i) {
    workers.emplace_back([&, i] {
      std::unique_ptr<ReaderHold> hold;
      if (work[i].run->LoadImage()) {
        hold = HoldTheReader(*work[i].run);
        CheckOne(work[i], results[i], console);
      } else {
        results[i].message = "the firmware this tool carries could not be loaded";
      }
      checked.count_down();
      if (go.get() && work[i].needsUpdate)
        UpdateChecked(*work[i].run, results[i], console);
    });
  }
  checked.wait();
  const bool anyNeedsUpdate =
      std::any_of(work.begin(), work.end(), [](const ReaderWork& w) { return w.needsUpdate; });
  const bool yes = anyNeedsUpdate &&
                   (options.assumeYes ||
                    console.confirm(Question(work, results, discovery.State(), console.language)));
  // The progress shows the readers being updated, and no others.
  for (ReaderWork& w : work) {
    if (!yes || !w.needsUpdate)
      w.host->Retire();
  }
  decided.set_value(yes);
  for (std::thread& worker : workers)
    worker.join();
  work.clear();
  if (anyNeedsUpdate && !yes) {
    Outcome cancelled = Cancelled(console);
    cancelled.json["message"] = "update cancelled";
    return cancelled;
  }
  Outcome outcome{kExitSuccess, {{"result", "done"}, {"readers", nlohmann::json::array()}}};
  for (ReaderResult& result : results) {
    result.identity.erase("usbInstanceId");
    outcome.json["readers"].push_back(ResultJson(result));
    if (result.failed)
      outcome.exitStatus = kExitFailed;
  }
  for (const std::string& line : ResultTable(results, console.language))
    Say(console, line);
  for (const ReaderResult& result : results) {
    if (result.failed && !result.next.empty())
      Say(console, result.label + ": " + result.next);
  }
  if (outcome.exitStatus != kExitSuccess) {
    outcome.json["result"] = "failed";
    outcome.what = "not every reader was updated";
    outcome.Advise("the table says why; run `" +
                   SuggestedCommand(console.given, {"--reader", "N"}, {"update"}) +
                   "` for one reader");
  }
  return outcome;
}

}  // namespace kq::cli
