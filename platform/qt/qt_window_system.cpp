/*
 * Hosts the window logic on Qt. Initialise wires the dialog's handlers to the logic and runs
 * OnInitDialog, and Run then shows the dialog modally until EndDialog records a result. Once
 * result_ is set, ActiveLogic returns null, so clicks, timers, menu items, device changes and
 * painting no longer reach the logic. Calls on controls assert the dialog's thread, and other
 * threads go through Post or SendToWindowThread. Timers are QTimers kept by id, and icons are
 * drawn on demand and named by one-based handles.
 */
#include "platform/qt/qt_window_system.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <QToolButton>
#include <utility>

#include "app/window_ids.h"
#include "platform/qt/program_icon.h"
#include "platform/qt/qt_about_dialog.h"
#include "platform/qt/whole_title.h"
#include "platform/qt/window_texts.h"

namespace kq {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The tool's texts break lines with "\r\n", as the edit control of its platform wants them.
QString PlainTextLines(std::string_view text) {
  QString lines = ToQString(text);
  // Each "\r\n" pair becomes one "\n"; a lone "\r" or "\n" is left as it is.
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return lines;
}

// A box's text without the spaces that centre it in the other platform's box, which Qt lays out
// by itself.
std::string_view BoxText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // Only leading spaces are cut: "  Done" becomes "Done", and text made only of spaces becomes
  // empty.
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// What the platform reports as the size of a window's icon.
constexpr int kSystemIconSize = 32;

}  // namespace

QtWindowSystem::QtWindowSystem(LanguageId language)
    : language_(language), dialog_(std::make_unique<QtMainDialog>(language)) {}

QtWindowSystem::~QtWindowSystem() {
  // The logic is cleared before the timers are destroyed, so ActiveLogic is null for anything that
  // still runs during teardown.
  logic_ = nullptr;
  timers_.clear();
}

bool QtWindowSystem::OnWindowThread() const {
  return QThread::currentThread() == dialog_->thread();
}

// A worker reaches the controls only through RunOnWindowThread; Qt's widgets must never be
// touched from another thread.
void QtWindowSystem::RequireWindowThread() const {
  // Q_ASSERT_X checks only in debug builds; release builds go on without the check.
  Q_ASSERT_X(OnWindowThread(), "QtWindowSystem", "a window call off the window's thread");
}

bool QtWindowSystem::Initialise(CKQ4806FwUpdateToolDlg& logic) {
  logic_ = &logic;
  QtMainDialog::Handlers handlers;
  // Each handler asks ActiveLogic on every call, so it stops reaching the logic once a result
  // exists.
  handlers.update = [this] {
    if (CKQ4806FwUpdateToolDlg* active = ActiveLogic())
      active->OnUpdate();
  };
  handlers.cancel = [this] {
    if (CKQ4806FwUpdateToolDlg* active = ActiveLogic())
      active->OnCancel();
  };
  handlers.paint = [this] {
    CKQ4806FwUpdateToolDlg* active = ActiveLogic();
    return active != nullptr && active->OnPaint();
  };
  dialog_->SetHandlers(std::move(handlers));
  logic.DescribeStepsInWords(true);  // this window speaks the person's language throughout
  logic.OnInitDialog();
  // OnInitDialog may call EndDialog; the window is then never shown, and opened_ stays false, so
  // that EndDialog did not call done.
  opened_ = !result_.has_value();
  return opened_;
}

bool QtWindowSystem::Open(CKQ4806FwUpdateToolDlg& logic) {
  if (!Initialise(logic))
    return false;
  dialog_->show();
  return true;
}

int QtWindowSystem::Run(CKQ4806FwUpdateToolDlg& logic) {
  // If initialisation ended the window, exec is skipped and the stored result is returned.
  if (Initialise(logic))
    dialog_->exec();
  // Nothing of the window reaches the logic once its modal run has ended.
  for (auto& [id, timer] : timers_)
    timer->stop();
  logic_ = nullptr;
  // A run with no recorded result reports cancel.
  return result_.value_or(kDialogResultCancel);
}

CKQ4806FwUpdateToolDlg* QtWindowSystem::ActiveLogic() const {
  // A recorded result cuts the logic off at once, even while the dialog is still closing.
  return result_ ? nullptr : logic_;
}

void QtWindowSystem::DeliverDeviceChange(DeviceChange change) {
  if (CKQ4806FwUpdateToolDlg* active = ActiveLogic())
    active->OnDeviceChange(change);
}

void QtWindowSystem::Post(std::function<void()> call) {
  // Queued onto the dialog's event loop, so the call runs later on the window's thread, whichever
  // thread posts it.
  QMetaObject::invokeMethod(dialog_.get(), std::move(call), Qt::QueuedConnection);
}

// A stopped timer stays in the map but counts as not armed.
bool QtWindowSystem::TimerArmed(uint32_t timerId) const {
  const auto found = timers_.find(timerId);
  return found != timers_.end() && found->second->isActive();
}

std::optional<uint32_t> QtWindowSystem::TimerPeriod(uint32_t timerId) const {
  if (!TimerArmed(timerId))
    return std::nullopt;
  return static_cast<uint32_t>(timers_.at(timerId)->interval());
}

void QtWindowSystem::FireTimer(uint32_t timerId) {
  // Fires only an armed timer, through the same path a timeout takes, so a killed timer stays
  // silent.
  if (TimerArmed(timerId))
    OnTimerEvent(timerId);
}

void QtWindowSystem::OnTimerEvent(uint32_t timerId) {
  if (CKQ4806FwUpdateToolDlg* active = ActiveLogic())
    active->OnTimer(timerId);
}

void QtWindowSystem::SetCaption(std::string_view text) {
  RequireWindowThread();
  dialog_->setWindowTitle(ToQString(text));
}

void QtWindowSystem::SetControlText(int control, std::string_view text) {
  RequireWindowThread();
  QWidget* widget = Control(control);
  const std::string words = WindowWordsFor(language_, text);
  // The status field gets the text with "\r\n" turned into "\n", and buttons get it unchanged; for
  // an unknown id Control returns null, both casts fail, and nothing happens.
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
    edit->setPlainText(PlainTextLines(words));
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(ToQString(words));
}

void QtWindowSystem::EndDialog(int result) {
  RequireWindowThread();
  // Only the first result counts; later calls, such as a second Exit, are ignored.
  if (result_)
    return;
  result_ = result;
  // While OnInitDialog is still running, opened_ is false and the result is only stored.
  if (opened_)
    dialog_->done(result);
}

QString QtWindowSystem::BoxTitle(std::string_view caption) const {
  // A box without a caption of its own carries the program's name, as on the tool's platform.
  if (caption.empty())
    return QCoreApplication::applicationName();
  return ToQString(WindowWordsFor(language_, caption));
}

void QtWindowSystem::ShowMessageBoxNow(std::string_view text, std::string_view caption,
                                       MessageBoxIcon icon) {
  QMessageBox box(icon == MessageBoxIcon::kError ? QMessageBox::Critical : QMessageBox::NoIcon,
                  BoxTitle(caption), PlainTextLines(WindowWordsFor(language_, BoxText(text))),
                  QMessageBox::Ok, dialog_.get());
  // The button gets the OK text of the interface language.
  box.button(QMessageBox::Ok)->setText(ToQString(HostControlTextsFor(language_).ok));
  KeepTitleWhole(box);
  box.exec();
}

bool QtWindowSystem::AskYesNoNow(std::string_view text, std::string_view caption) {
  QMessageBox box(QMessageBox::Question, BoxTitle(caption),
                  PlainTextLines(WindowWordsFor(language_, text)),
                  QMessageBox::Yes | QMessageBox::No, dialog_.get());
  const HostControlTexts& controls = HostControlTextsFor(language_);
  box.button(QMessageBox::Yes)->setText(ToQString(controls.yes));
  box.button(QMessageBox::No)->setText(ToQString(controls.no));
  KeepTitleWhole(box);
  // Taking another reader's identity is never the default.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void QtWindowSystem::ShowControl(int control, bool show) {
  RequireWindowThread();
  if (QWidget* widget = Control(control))
    widget->setVisible(show);
}

void QtWindowSystem::EnableControl(int control, bool enable) {
  RequireWindowThread();
  if (QWidget* widget = Control(control))
    widget->setEnabled(enable);
}

void QtWindowSystem::FocusControl(int control) {
  RequireWindowThread();
  if (QWidget* widget = Control(control))
    widget->setFocus(Qt::OtherFocusReason);
}

void QtWindowSystem::SetProgressRange(int control, int low, int high) {
  RequireWindowThread();
  if (auto* bar = qobject_cast<QProgressBar*>(Control(control)))
    bar->setRange(low, high);
}

void QtWindowSystem::SetProgressPosition(int control, int position) {
  RequireWindowThread();
  if (auto* bar = qobject_cast<QProgressBar*>(Control(control)))
    bar->setValue(position);
}

void QtWindowSystem::SetTimer(uint32_t timerId, uint32_t periodMs) {
  RequireWindowThread();
  // operator[] makes an empty slot for a new id, filled below; an existing timer keeps its single
  // connection, so its timeouts are not doubled.
  std::unique_ptr<QTimer>& timer = timers_[timerId];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    // With the dialog as context object, each timeout runs on the window's thread.
    QObject::connect(timer.get(), &QTimer::timeout, dialog_.get(),
                     [this, timerId] { OnTimerEvent(timerId); });
  }
  timer->start(static_cast<int>(periodMs));  // restarts an armed timer's period
}

void QtWindowSystem::KillTimer(uint32_t timerId) {
  RequireWindowThread();
  const auto found = timers_.find(timerId);
  // An unknown id is ignored; a stopped QTimer stays in the map for a later SetTimer.
  if (found != timers_.end())
    found->second->stop();
}

void QtWindowSystem::AppendSystemMenuSeparator() {
  RequireWindowThread();
  SystemMenu().addSeparator();
}

void QtWindowSystem::AppendSystemMenuItem(uint32_t commandId, std::string_view text) {
  RequireWindowThread();
  QAction* item = SystemMenu().addAction(ToQString(WindowWordsFor(language_, text)));
  // Each item reports through OnSysCommand with 0 as the second argument, and only while
  // ActiveLogic is set.
  QObject::connect(item, &QAction::triggered, dialog_.get(), [this, commandId] {
    if (CKQ4806FwUpdateToolDlg* active = ActiveLogic())
      active->OnSysCommand(commandId, 0);
  });
}

IconHandle QtWindowSystem::LoadIconResource(int resourceId) {
  RequireWindowThread();
  // Only the program icon exists; each load draws a new copy and appends it.
  if (resourceId != kProgramIconResource)
    return kNoIcon;
  icons_.push_back(DrawProgramIcon());
  // The handle is the new count, so the first load returns 1 and Icon reads index handle - 1.
  return static_cast<IconHandle>(icons_.size());
}

const QIcon* QtWindowSystem::Icon(IconHandle handle) const {
  // kNoIcon, or a handle beyond the loaded count, gives null.
  if (handle == kNoIcon || handle > icons_.size())
    return nullptr;
  return &icons_[handle - 1];
}

void QtWindowSystem::SetWindowIcon(IconHandle icon) {
  RequireWindowThread();
  if (const QIcon* loaded = Icon(icon)) {
    dialog_->setWindowIcon(*loaded);
    dialog_->MenuButton().setIcon(*loaded);
  }
}

bool QtWindowSystem::IsMinimized() const {
  return dialog_->isMinimized();
}

WindowHost::IconGeometry QtWindowSystem::MinimisedIconGeometry() const {
  // The whole dialog counts as the minimised area, with the icon a 32-pixel square inside it.
  return {dialog_->width(), dialog_->height(), kSystemIconSize, kSystemIconSize};
}

void QtWindowSystem::PaintIconAt(IconHandle icon, IconOrigin origin) {
  QPainter painter(dialog_.get());
  // The background is filled first, because a paint handler that returns true skips QDialog's own
  // painting.
  painter.fillRect(dialog_->rect(), dialog_->palette().window());
  if (const QIcon* loaded = Icon(icon))
    painter.drawPixmap(origin.x, origin.y, loaded->pixmap(kSystemIconSize));
}

std::optional<std::string> QtWindowSystem::LoadString(MessageId id) {
  // The connect message is replaced by the explanation of why no reader is there, when such a
  // source is set and gives one.
  if (id == msg::kConnectDevice && explainNoReader_) {
    if (std::optional<std::string> reason = explainNoReader_())
      return reason;
  }
  // After that, this host's own texts come before the shared string table.
  if (std::optional<std::string> own = WindowMessageFor(language_, id))
    return own;
  return LoadStringFor(language_, id);
}

int QtWindowSystem::RunModalDialog(int templateId, DialogLogic& logic) {
  RequireWindowThread();
  if (templateId != kAboutDialogTemplate)
    return -1;  // no such template: the platform's answer for a dialog that cannot be created
  QtAboutDialog about(language_, dialog_.get());
  return about.RunModal(logic);
}

// The lambda holds call by reference, which stays valid because the blocking connection waits
// until it has run; it must not be used from the window's own thread, where a blocking queued
// connection deadlocks.
void QtWindowSystem::SendToWindowThread(std::function<void()>& call) {
  // Blocks until the window's thread has run the call.
  QMetaObject::invokeMethod(
      dialog_.get(), [&call] { call(); }, Qt::BlockingQueuedConnection);
}

}  // namespace kq
