#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/windows/win32_api.h"

namespace kq::testing {

// Plays the user against a dialog that runs modally on this thread. A thread timer brings the
// scenario back into whatever message loop runs (the dialog's, a message box's, the About box's);
// each step runs once the previous one is done and returns whether it is done itself (a step
// that waits for the window returns false until what it waits for is there). A scenario that
// does not come to its end within a bounded number of turns fails and closes what it can.
class WindowScenario {
 public:
  using Step = std::function<bool()>;

  // Starts playing on this thread's message loops; `dialog` finds the dialog once it exists.
  WindowScenario(std::vector<Step> steps, std::function<HWND()> dialog);
  ~WindowScenario();
  WindowScenario(const WindowScenario&) = delete;
  WindowScenario& operator=(const WindowScenario&) = delete;

  bool Finished() const { return next_ == steps_.size(); }
  // The step that never came to its end, when the scenario gave up.
  std::string Failure() const { return failure_; }

 private:
  static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD);
  void Tick();
  void GiveUp();

  std::vector<Step> steps_;
  std::function<HWND()> dialog_;
  std::size_t next_ = 0;
  int turns_ = 0;
  bool running_ = false;
  UINT_PTR timer_ = 0;
  std::string failure_;
};

// What the user sees of a window.
std::string WindowText(HWND window);
std::string ControlText(HWND dialog, int control);
bool ControlVisible(HWND dialog, int control);
bool ControlEnabled(HWND dialog, int control);
// A dialog-like window (message box, About box) that `owner` owns, or null.
HWND OwnedPopup(HWND owner);
// The text of a message box.
std::string MessageBoxText(HWND box);

}  // namespace kq::testing
