// kq_window_driver: plays the user against a Windows build of the tool, from outside, as a person
// at the screen would, and keeps screenshots of what the person sees.
//
//   kq_window_driver probe PROGRAM OUTPUT_DIR     the window at start with no card reader
//   kq_window_driver flow PROGRAM OUTPUT_DIR [EMULATOR_FILE]
//                                                 check, update and check again on the demo
//
// It starts PROGRAM, writes OUTPUT_DIR\report.txt (one line per observation, "ok:" or
// "FAILED:" per expectation) and OUTPUT_DIR\NN-name.bmp screenshots, closes the program, and
// exits with 0 when every expectation held. Run it inside a Wine desktop
// (wine explorer /desktop=NAME,WxH kq_window_driver.exe ...).
#include "platform/windows/win32_api.h"

#include <commctrl.h>
#include <dbt.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/module_resources.h"
#include "platform/windows/wide_text.h"
#include "ports/message_id.h"
#include "remote_window.h"
#include "screen_capture.h"

namespace kq::driver {
namespace {

constexpr int kExit = 2;
constexpr int kUpdate = 1006;
constexpr int kProgress = 1007;
constexpr int kStatus = 1009;
constexpr double kStartSeconds = 90;  // a first Wine start prepares its prefix
constexpr double kStepSeconds = 60;
const std::string kCaption = "TVR-KD27QX FW Update Tool_v.1.0.2.16";

class Session {
 public:
  Session(std::wstring program, std::wstring outputDir)
      : program_(std::move(program)),
        outputDir_(std::move(outputDir)),
        report_(std::filesystem::path(outputDir_) / "report.txt", std::ios::trunc) {}
  ~Session() {
    if (process_.hProcess != nullptr) {
      TerminateProcess(process_.hProcess, 1);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    if (resources_ != nullptr)
      FreeLibrary(resources_);
  }

  bool Start(const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + program_ + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(program_.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process_)) {
      Expect(false, "the program starts");
      return false;
    }
    // The program's own strings, in the language the system picks for it.
    resources_ = LoadLibraryExW(program_.c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    const bool shown = WaitFor(
        [&] { return (window_ = FindProcessWindow(process_.dwProcessId, kCaption)) != nullptr; },
        kStartSeconds);
    Expect(shown, "the main window appears with the caption " + kCaption);
    return shown;
  }

  std::string Message(MessageId id) const {
    return LoadModuleString(resources_, id).value_or("(no message " + std::to_string(id) + ")");
  }
  HWND Window() const { return window_; }

  void Note(const std::string& key, const std::string& value) {
    report_ << key << ": " << value << "\n" << std::flush;
  }
  bool Expect(bool held, const std::string& what) {
    report_ << (held ? "ok: " : "FAILED: ") << what << "\n" << std::flush;
    failures_ += held ? 0 : 1;
    return held;
  }
  bool ExpectWait(const std::function<bool()>& condition, const std::string& what) {
    return Expect(WaitFor(condition, kStepSeconds), what);
  }
  // Lets the program's windows finish painting before a screenshot: the program's thread has
  // handled everything sent before the round trip, and its paints follow when it is idle.
  void Settle() {
    for (int round = 0; round < 2; ++round) {
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
      if (HWND popup = FindOwnedWindow(window_))
        SendMessageTimeoutW(popup, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
      Sleep(round == 0 ? 300 : 0);
    }
  }
  void Shot(const std::string& name) {
    Settle();
    const std::wstring file =
        outputDir_ + L"\\" +
        WideFromUtf8((shots_ < 10 ? "0" : "") + std::to_string(shots_) + "-" + name + ".bmp");
    ++shots_;
    Expect(CaptureScreen(file), "screenshot " + name);
  }
  void NoteWindow() {
    Note("caption", TextOf(window_));
    Note("update button", ControlTextOf(window_, kUpdate) +
                              (ControlShown(window_, kUpdate) ? " (shown)" : " (hidden)"));
    Note("exit button", ControlTextOf(window_, kExit));
    Note("status", ControlTextOf(window_, kStatus));
  }

  // Closes the program the way the user would, and waits for it to end.
  bool Close(int button) {
    PostMessageW(GetDlgItem(window_, button), BM_CLICK, 0, 0);
    const bool ended = WaitForSingleObject(process_.hProcess, 30000) == WAIT_OBJECT_0;
    Expect(ended, "the program ends");
    if (ended) {
      DWORD code = 1;
      GetExitCodeProcess(process_.hProcess, &code);
      Expect(code == 0, "the program's exit status is 0");
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
      process_ = {};
    }
    return ended;
  }

  int Failures() const { return failures_; }

 private:
  std::wstring program_;
  std::wstring outputDir_;
  std::ofstream report_;
  PROCESS_INFORMATION process_{};
  HMODULE resources_ = nullptr;
  HWND window_ = nullptr;
  int shots_ = 1;
  int failures_ = 0;
};

void ExpectFixedButtons(Session& session) {
  HWND window = session.Window();
  session.Expect(TextOf(window) == kCaption, "caption " + kCaption);
  session.Expect(ControlTextOf(window, kUpdate) == "アップデート",
                 "the Update button reads アップデート");
  session.Expect(ControlTextOf(window, kExit) == "終了", "the Exit button reads 終了");
}

// Waits for the status field to show the message; true when it does.
bool ExpectStatus(Session& session, MessageId id) {
  const std::string text = session.Message(id);
  return session.ExpectWait(
      [&] { return ControlTextOf(session.Window(), kStatus) == text; },
      "the status field shows message " + std::to_string(id) + " (" + text + ")");
}

int Probe(Session& session) {
  if (!session.Start(L""))
    return 1;
  ExpectStatus(session, msg::kConnectDevice);
  ExpectFixedButtons(session);
  session.Expect(!ControlShown(session.Window(), kUpdate), "the Update button is hidden");
  session.NoteWindow();
  session.Shot("no-reader");
  session.Close(kExit);
  return session.Failures();
}

int Flow(Session& session, const std::wstring& emulatorFile) {
  // The demo's own reader keeps its firmware between runs: --reset puts it back on the old one.
  if (!session.Start(emulatorFile.empty() ? L"--reset" : L"\"" + emulatorFile + L"\""))
    return 1;
  HWND window = session.Window();
  ExpectFixedButtons(session);
  ExpectStatus(session, msg::kOldFirmware);
  session.ExpectWait([&] { return ControlShown(window, kUpdate); }, "Update is offered");
  session.NoteWindow();
  session.Shot("update-offered");

  PostMessageW(GetDlgItem(window, kUpdate), BM_CLICK, 0, 0);
  HWND progress = GetDlgItem(window, kProgress);
  const auto position = [&] { return static_cast<int>(SendMessageW(progress, PBM_GETPOS, 0, 0)); };
  const auto range = [&] {
    return static_cast<int>(SendMessageW(progress, PBM_GETRANGE, FALSE, 0));
  };
  // The check left the bar at 100 of 100; the update counts up to 80.
  if (session.ExpectWait(
          [&] { return (range() == 80 && position() >= 20) || FindOwnedWindow(window) != nullptr; },
          "the update's progress moves")) {
    session.Note("progress", std::to_string(position()) + " of " + std::to_string(range()));
    session.Shot("updating");
  }

  HWND box = nullptr;
  session.ExpectWait([&] { return (box = FindOwnedWindow(window)) != nullptr; },
                     "the completion box opens");
  if (box != nullptr) {
    const std::string text = ControlTextOf(box, 0xFFFF);
    session.Note("completion box", TextOf(box) + " | " + text);
    session.Expect(text == "              アップデート完了",
                   "the completion box reads fourteen spaces and アップデート完了");
    session.Shot("update-complete");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  session.ExpectWait(
      [&] {
        return FindOwnedWindow(window) == nullptr &&
               ControlTextOf(window, kStatus) == session.Message(msg::kUpdateComplete) &&
               !ControlShown(window, kUpdate);
      },
      "after the box the status reads アップデート完了 and Update is hidden");
  session.Shot("after-update");

  // The restarted reader enumerates again after the user has closed the box: the system tells
  // the window of its arrival.
  SendMessageTimeoutW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0, SMTO_NORMAL, 5000, nullptr);
  ExpectStatus(session, msg::kUpToDate);
  session.Expect(!ControlShown(window, kUpdate), "Update is not offered again");
  session.NoteWindow();
  session.Shot("up-to-date");
  session.Close(kExit);
  return session.Failures();
}

}  // namespace
}  // namespace kq::driver

int wmain(int argc, wchar_t** argv) {
  using namespace kq::driver;
  if (argc < 4) {
    std::fputs("usage: kq_window_driver (probe|flow) PROGRAM OUTPUT_DIR [EMULATOR_FILE]\n", stderr);
    return 2;
  }
  const std::wstring mode = argv[1];
  Session session(argv[2], argv[3]);
  if (mode == L"probe")
    return Probe(session) == 0 ? 0 : 1;
  if (mode == L"flow")
    return Flow(session, argc > 4 ? argv[4] : L"") == 0 ? 0 : 1;
  return 2;
}
