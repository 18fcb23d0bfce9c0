#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "desktop/demo_computer.h"
#include "platform/qt/qt_window_system.h"
#include "res/embedded_resources.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kq::testing {

// The program's version as the test sets it.
class FixedVersion final : public ProgramVersionSource {
 public:
  std::optional<FileVersion> ReadFileVersion() const override { return version; }
  std::optional<FileVersion> version = FileVersion{0x00010000, 0x00020010};  // 1.0.2.16
};

// A modal box or dialog as the user saw it.
struct SeenModal {
  std::string title;
  std::string text;  // message boxes
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::map<int, std::string> lines;  // the About box's static texts by control id
};

// Plays the user in front of every modal box and dialog that opens: finds the active one once it
// is up, records it, lets the test look at the window behind it, and clicks its OK button.
class ModalAnswerer final : public QObject {
 public:
  ModalAnswerer();
  ~ModalAnswerer() override;

  std::vector<SeenModal> seen;
  // Runs while the box is open, before OK is clicked.
  std::function<void(const SeenModal&)> whileOpen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AnswerActiveModal();
};

// What the user sees of the main window, for comparing whole states at once.
struct Seen {
  std::string status;
  bool statusVisible = false;
  bool updateVisible = false;
  bool updateEnabled = false;
  bool progressVisible = false;
  int focus = 0;  // control id of the focused control, 0 for another or none
  int32_t busy = 0;
  bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& seen, std::ostream* out);

// The main window of the demo on an emulated computer, with real widgets. Workers run on real
// threads; the test thread is the window's thread and pumps Qt's event loop. Timers are fired by
// the test, never waited for.
class DesktopWindowTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Builds the computer, the window and its logic; Open shows the window (OnInitDialog runs).
  void Create(const EmulatorSetup& setup, LanguageId language = kLanguageEnglishUs);
  void Open();
  void Start(const EmulatorSetup& setup, LanguageId language = kLanguageEnglishUs) {
    Create(setup, language);
    Open();
  }

  // Handles the window's events until done() holds.
  void PumpUntil(const std::function<bool()>& done);
  // Until the running worker has reported its end.
  void FinishWorker();
  void FireTimer(uint32_t timerId);
  // The check has ended well and its report timer has fired.
  void FinishCheckAndReport();

  QPushButton& UpdateButton();
  QPushButton& ExitButton();
  QProgressBar& Progress();
  QPlainTextEdit& Status();
  Seen Now();
  // A message as the status field shows it.
  std::string Message(MessageId id) const;

  ReaderController& Reader() { return computer->System().reader(0); }

  FixedVersion version;
  ModalAnswerer modals;
  std::unique_ptr<DemoComputer> computer;
  std::unique_ptr<EmbeddedResources> resources;
  std::unique_ptr<QtWindowSystem> window;
  std::unique_ptr<CKQ4806FwUpdateToolDlg> logic;

 private:
  LanguageId language_ = kLanguageEnglishUs;
};

EmulatorSetup ReaderWithOldFirmware();
EmulatorSetup NoReader();

}  // namespace kq::testing
