#include "scripted_window.h"

#include <memory>

#include "app/window_ids.h"

namespace kq::testing {
namespace {

// The window of a modal dialog run from the scripted window.
class RecordingDialogWindow final : public DialogWindow {
 public:
  explicit RecordingDialogWindow(DialogRun& run) : run_(run) {}
  void SetCaption(std::string_view text) override { run_.caption = std::string(text); }
  void SetControlText(int control, std::string_view text) override {
    run_.texts[control] = std::string(text);
  }
  void EndDialog(int result) override { ended_ = result; }
  std::optional<int> Ended() const { return ended_; }

 private:
  DialogRun& run_;
  std::optional<int> ended_;
};

constexpr int Id(ControlId control) {
  return static_cast<int>(control);
}

}  // namespace

ScriptedWindow::ScriptedWindow(LanguageId language, WorkerMode mode)
    : language_(language), mode_(mode), windowThread_(std::this_thread::get_id()) {
  texts[Id(ControlId::kExit)] = "template:2";
  texts[Id(ControlId::kUpdate)] = "template:1006";
  visible[Id(ControlId::kExit)] = true;
  visible[Id(ControlId::kUpdate)] = false;
  visible[Id(ControlId::kProgress)] = false;
  visible[Id(ControlId::kStatus)] = language == kLanguageChineseTaiwan;
  enabled[Id(ControlId::kExit)] = true;
  enabled[Id(ControlId::kUpdate)] = true;
}

ScriptedWindow::~ScriptedWindow() {
  for (std::thread& thread : threads_)
    thread.join();
}

void ScriptedWindow::NoteThread() {
  if (!OnWindowThread())
    ++callsOffWindowThread;
}

void ScriptedWindow::SetControlText(int control, std::string_view text) {
  NoteThread();
  texts[control] = std::string(text);
}

void ScriptedWindow::ShowMessageBoxNow(std::string_view text, std::string_view boxCaption,
                                       MessageBoxIcon icon) {
  const ShownBox box{std::string(text), std::string(boxCaption), icon};
  boxes.push_back(box);
  // The box's own message loop keeps the window's events flowing while it is open.
  DispatchQueued();
  if (whileBoxOpen) {
    const auto hook = whileBoxOpen;
    hook(box);
  }
}

bool ScriptedWindow::AskYesNoNow(std::string_view text, std::string_view boxCaption) {
  boxes.push_back({std::string(text), std::string(boxCaption), MessageBoxIcon::kNone});
  DispatchQueued();
  if (answers.empty())
    return false;
  const bool answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

void ScriptedWindow::SetProgressRange(int control, int low, int high) {
  NoteThread();
  if (control != Id(ControlId::kProgress))
    return;
  progressLow = low;
  progressHigh = high;
}

void ScriptedWindow::SetProgressPosition(int control, int position) {
  NoteThread();
  if (control != Id(ControlId::kProgress))
    return;
  progress.push_back(position);
  if (onProgress) {
    const auto hook = onProgress;
    hook(position);
  }
}

IconHandle ScriptedWindow::LoadIconResource(int resourceId) {
  NoteThread();
  return static_cast<IconHandle>(0x10000 + resourceId);
}

std::optional<std::string> ScriptedWindow::LoadString(MessageId id) {
  NoteThread();
  return LoadStringFor(language_, id);
}

int ScriptedWindow::RunModalDialog(int templateId, DialogLogic& logic) {
  NoteThread();
  DialogRun run;
  run.templateId = templateId;
  RecordingDialogWindow window(run);
  logic.OnInitDialog(window);
  run.shown = !window.Ended().has_value();
  run.result = window.Ended().value_or(kDialogResultOk);  // the user presses OK
  dialogs.push_back(run);
  return run.result;
}

void ScriptedWindow::SendToWindowThread(std::function<void()>& call) {
  // The waiting state belongs to the caller, so that nothing of this window is touched on the
  // caller's side once the call has run.
  struct Waiting {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
  };
  auto waiting = std::make_shared<Waiting>();
  Post([&call, waiting] {
    call();
    std::lock_guard hold(waiting->lock);
    waiting->done = true;
    waiting->changed.notify_all();
  });
  std::unique_lock hold(waiting->lock);
  waiting->changed.wait(hold, [&] { return waiting->done; });
}

bool ScriptedWindow::StartWorker(std::function<void()> work) {
  NoteThread();
  if (refuseWorkers)
    return false;
  ++workersStarted;
  if (mode_ == WorkerMode::kThreads) {
    threads_.emplace_back(std::move(work));
  } else {
    pendingWorkers_.push_back(std::move(work));
  }
  return true;
}

void ScriptedWindow::Post(std::function<void()> event) {
  std::lock_guard hold(queueLock_);
  queue_.push_back(std::move(event));
  queueChanged_.notify_all();
}

int ScriptedWindow::DispatchQueued() {
  int ran = 0;
  while (true) {
    std::function<void()> next;
    {
      std::lock_guard hold(queueLock_);
      if (queue_.empty())
        return ran;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    next();
    ++ran;
  }
}

void ScriptedWindow::RunWorkers() {
  while (!pendingWorkers_.empty()) {
    std::function<void()> work = std::move(pendingWorkers_.front());
    pendingWorkers_.pop_front();
    work();
  }
}

void ScriptedWindow::PumpUntil(const std::function<bool()>& done) {
  while (!done()) {
    std::function<void()> next;
    {
      std::unique_lock hold(queueLock_);
      queueChanged_.wait(hold, [&] { return !queue_.empty(); });
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    next();
  }
}

bool ScriptedWindow::Visible(int control) const {
  const auto it = visible.find(control);
  return it != visible.end() && it->second;
}

bool ScriptedWindow::Enabled(int control) const {
  const auto it = enabled.find(control);
  return it != enabled.end() && it->second;
}

std::string ScriptedWindow::Text(int control) const {
  const auto it = texts.find(control);
  return it == texts.end() ? std::string() : it->second;
}

}  // namespace kq::testing
