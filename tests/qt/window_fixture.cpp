#include "window_fixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/window_ids.h"
#include "platform/qt/window_texts.h"
#include "procedures/procedure_host.h"
#include "res/string_table.h"

namespace kq::testing {
namespace {

constexpr int kExitId = static_cast<int>(ControlId::kExit);
constexpr int kUpdateId = static_cast<int>(ControlId::kUpdate);
constexpr int kProgressId = static_cast<int>(ControlId::kProgress);
constexpr int kStatusId = static_cast<int>(ControlId::kStatus);

// A test that waits for something that never comes fails instead of hanging.
constexpr int kHangGuardMs = 60'000;

bool IsAboutBox(const QObject* object) {
  return object->objectName() == QStringLiteral("about-box");
}

SeenModal Record(QWidget* modal) {
  SeenModal seen;
  seen.title = modal->windowTitle().toStdString();
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    seen.text = box->text().toStdString();
    seen.icon = box->icon();
  }
  for (int id : {kAboutProductLine, kAboutNoticeLine, kAboutLicenceLine}) {
    if (auto* line = modal->findChild<QLabel*>(QStringLiteral("control-%1").arg(id)))
      seen.lines[id] = line->text().toStdString();
  }
  return seen;
}

QAbstractButton* OkButtonOf(QWidget* modal) {
  if (auto* box = qobject_cast<QMessageBox*>(modal))
    return box->button(QMessageBox::Ok);
  return modal->findChild<QPushButton*>(QStringLiteral("control-%1").arg(kDialogResultOk));
}

}  // namespace

ModalAnswerer::ModalAnswerer() {
  qApp->installEventFilter(this);
}

ModalAnswerer::~ModalAnswerer() {
  qApp->removeEventFilter(this);
}

bool ModalAnswerer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show &&
      (qobject_cast<QMessageBox*>(watched) != nullptr || IsAboutBox(watched))) {
    // The box's own loop runs this once the box is up.
    QTimer::singleShot(0, this, [this] { AnswerActiveModal(); });
  }
  return QObject::eventFilter(watched, event);
}

void ModalAnswerer::AnswerActiveModal() {
  QWidget* modal = QApplication::activeModalWidget();
  ASSERT_NE(modal, nullptr) << "a box was shown but is not the active modal window";
  const SeenModal box = Record(modal);
  seen.push_back(box);
  if (whileOpen)
    whileOpen(box);
  QAbstractButton* ok = OkButtonOf(modal);
  ASSERT_NE(ok, nullptr) << "the box has no OK button";
  QTest::mouseClick(ok, Qt::LeftButton);
}

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << "{status \"" << seen.status << "\"" << (seen.statusVisible ? " shown" : " hidden")
       << ", update " << (seen.updateVisible ? "shown" : "hidden")
       << (seen.updateEnabled ? "/enabled" : "/disabled") << ", progress "
       << (seen.progressVisible ? "shown" : "hidden") << ", focus " << seen.focus << ", busy "
       << seen.busy << "}";
}

EmulatorSetup ReaderWithOldFirmware() {
  return DemoComputer::DemoSetup();
}

EmulatorSetup NoReader() {
  EmulatorSetup setup;
  setup.otherUsbDevices = 1;
  return setup;
}

void DesktopWindowTest::Create(const EmulatorSetup& setup, LanguageId language) {
  language_ = language;
  std::string error;
  computer = DemoComputer::Create(
      setup, DemoOptions{.realPace = false, .returnAnnouncedAfterMs = 0}, error);
  ASSERT_TRUE(computer) << error;
  resources = std::make_unique<EmbeddedResources>(language);
  window = std::make_unique<QtWindowSystem>(language);
  logic = std::make_unique<CKQ4806FwUpdateToolDlg>(MainWindowPorts{
      *window, *resources, version, computer->Discovery(), &computer->System().records()});
}

void DesktopWindowTest::Open() {
  computer->ForwardDeviceChanges(*window);
  ASSERT_TRUE(window->Open(*logic));
}

void DesktopWindowTest::TearDown() {
  if (logic && logic->WorkerRunning())
    FinishWorker();
  if (computer)
    computer->StopForwarding();
  logic.reset();
  window.reset();
  computer.reset();
}

void DesktopWindowTest::PumpUntil(const std::function<bool()>& done) {
  bool hung = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&hung] { hung = true; });
  guard.start(kHangGuardMs);
  while (!done() && !hung)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_FALSE(hung) << "the window never reached the state the test waits for";
}

void DesktopWindowTest::FinishWorker() {
  PumpUntil([this] { return !logic->WorkerRunning(); });
}

void DesktopWindowTest::FireTimer(uint32_t timerId) {
  ASSERT_TRUE(window->TimerArmed(timerId)) << "timer " << timerId << " is not armed";
  window->FireTimer(timerId);
}

void DesktopWindowTest::FinishCheckAndReport() {
  FinishWorker();
  FireTimer(TIMER_REPORT);
}

QPushButton& DesktopWindowTest::UpdateButton() {
  return *qobject_cast<QPushButton*>(window->Control(kUpdateId));
}

QPushButton& DesktopWindowTest::ExitButton() {
  return *qobject_cast<QPushButton*>(window->Control(kExitId));
}

QProgressBar& DesktopWindowTest::Progress() {
  return *qobject_cast<QProgressBar*>(window->Control(kProgressId));
}

QPlainTextEdit& DesktopWindowTest::Status() {
  return *qobject_cast<QPlainTextEdit*>(window->Control(kStatusId));
}

Seen DesktopWindowTest::Now() {
  const QWidget* focused = window->Dialog().focusWidget();
  int focus = 0;
  for (int id : {kExitId, kUpdateId, kProgressId, kStatusId}) {
    if (focused != nullptr && focused == window->Control(id))
      focus = id;
  }
  return {Status().toPlainText().toStdString(),
          Status().isVisible(),
          UpdateButton().isVisible(),
          UpdateButton().isEnabled(),
          Progress().isVisible(),
          focus,
          logic->Busy()};
}

std::string DesktopWindowTest::Message(MessageId id) const {
  // The window's own text where it has one, else the shared table's.
  const std::optional<std::string> own = WindowMessageFor(language_, id);
  QString text =
      QString::fromStdString(own ? *own : LoadStringFor(language_, id).value_or("(missing)"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text.toStdString();
}

}  // namespace kq::testing
