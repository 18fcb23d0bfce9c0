#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/window_host.h"
#include "ports/window_system.h"
#include "res/string_table.h"

namespace kq::testing {

struct ShownBox {
  std::string text;
  std::string caption;
  MessageBoxIcon icon = MessageBoxIcon::kNone;
  bool operator==(const ShownBox&) const = default;
};

struct MenuEntry {
  bool separator = false;
  uint32_t commandId = 0;
  std::string text;
  bool operator==(const MenuEntry&) const = default;
};

// One modal dialog the window ran (the About box): what it would have shown.
struct DialogRun {
  int templateId = 0;
  bool shown = false;  // false when it ended during its initialisation
  int result = 0;
  std::string caption;
  std::map<int, std::string> texts;
};

// How started workers run.
enum class WorkerMode {
  kDeferred,  // queued; the test runs them on its own thread, one at a time (deterministic)
  kThreads,   // each on a thread of its own; the test thread pumps the window's queue
};

// A main window that records what the user would see, fires nothing by itself and lets the test
// play the user, the window's message loop and the timers. The thread that constructs it is the
// window's thread.
class ScriptedWindow final : public WindowHost {
 public:
  // The controls start as the English and Japanese templates have them (the Chinese template
  // shows the status field).
  explicit ScriptedWindow(LanguageId language = kLanguageEnglishUs,
                          WorkerMode mode = WorkerMode::kDeferred);
  ~ScriptedWindow() override;

  // --- WindowSystem ---
  void SetCaption(std::string_view text) override {
    NoteThread();
    caption = std::string(text);
  }
  void SetControlText(int control, std::string_view text) override;
  void EndDialog(int result) override {
    NoteThread();
    endResult = result;
  }
  void ShowControl(int control, bool show) override {
    NoteThread();
    visible[control] = show;
  }
  void EnableControl(int control, bool enable) override {
    NoteThread();
    enabled[control] = enable;
  }
  void FocusControl(int control) override {
    NoteThread();
    focus = control;
  }
  void SetProgressRange(int control, int low, int high) override;
  void SetProgressPosition(int control, int position) override;
  void SetTimer(uint32_t timerId, uint32_t periodMs) override {
    NoteThread();
    timers[timerId] = periodMs;
    timerArmings.push_back(timerId);
  }
  void KillTimer(uint32_t timerId) override {
    NoteThread();
    timers.erase(timerId);
  }
  void AppendSystemMenuSeparator() override {
    NoteThread();
    menu.push_back({true, 0, {}});
  }
  void AppendSystemMenuItem(uint32_t commandId, std::string_view text) override {
    NoteThread();
    menu.push_back({false, commandId, std::string(text)});
  }
  IconHandle LoadIconResource(int resourceId) override;
  void SetWindowIcon(IconHandle icon) override {
    NoteThread();
    windowIcon = icon;
  }
  bool IsMinimized() const override { return minimized; }
  std::optional<std::string> LoadString(MessageId id) override;
  int RunModalDialog(int templateId, DialogLogic& logic) override;
  bool StartWorker(std::function<void()> work) override;

  // --- the test's side ---
  // Queues an event for the window's thread, from any thread (a posted window message).
  void Post(std::function<void()> event);
  // Runs the queued events and calls on the window's thread; a message box's own loop does this
  // too. Returns how many ran.
  int DispatchQueued();
  // Deferred workers: how many wait, and run them (and any they start) to their end.
  std::size_t PendingWorkers() const { return pendingWorkers_.size(); }
  void RunWorkers();
  // Threads: handles the window's queue until done() holds. Waits for work without a time-out.
  void PumpUntil(const std::function<bool()>& done);

  bool Visible(int control) const;
  bool Enabled(int control) const;
  std::string Text(int control) const;
  bool TimerArmed(uint32_t timerId) const { return timers.count(timerId) != 0; }
  // Runs after every progress position the window takes, on the window's thread: a look at the
  // window in the middle of a procedure.
  std::function<void(int position)> onProgress;

  // Runs on the window's thread while a message box is open, after the box's own loop has handled
  // what was queued: the user acting on the window behind the box.
  std::function<void(const ShownBox&)> whileBoxOpen;
  bool refuseWorkers = false;
  bool minimized = false;

  std::map<int, std::string> texts;
  std::map<int, bool> visible;
  std::map<int, bool> enabled;
  std::optional<int> focus;
  int progressLow = -1;
  int progressHigh = -1;
  std::vector<int> progress;  // every position set, in order
  std::vector<ShownBox> boxes;
  std::vector<bool> answers;
  std::string caption;
  std::vector<MenuEntry> menu;
  std::map<uint32_t, uint32_t> timers;  // armed timers and their periods
  std::vector<uint32_t> timerArmings;   // every SetTimer, in order
  IconHandle windowIcon = kNoIcon;
  std::vector<IconHandle> drawnIcons;
  std::vector<IconOrigin> drawnAt;
  std::vector<DialogRun> dialogs;
  std::optional<int> endResult;
  int workersStarted = 0;
  // Calls that reached the window system from a thread other than the window's.
  int callsOffWindowThread = 0;

 private:
  // --- WindowHost ---
  bool OnWindowThread() const override { return std::this_thread::get_id() == windowThread_; }
  void SendToWindowThread(std::function<void()>& call) override;
  void ShowMessageBoxNow(std::string_view text, std::string_view caption,
                         MessageBoxIcon icon) override;
  // Questions are recorded among the boxes; the answer is the next of `answers` (No when none).
  bool AskYesNoNow(std::string_view text, std::string_view caption) override;
  IconGeometry MinimisedIconGeometry() const override { return {220, 80, 32, 32}; }
  void PaintIconAt(IconHandle icon, IconOrigin origin) override {
    NoteThread();
    drawnIcons.push_back(icon);
    drawnAt.push_back(origin);
  }

  void NoteThread();

  LanguageId language_;
  WorkerMode mode_;
  std::thread::id windowThread_;
  std::deque<std::function<void()>> pendingWorkers_;
  std::vector<std::thread> threads_;

  std::mutex queueLock_;
  std::condition_variable queueChanged_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace kq::testing
