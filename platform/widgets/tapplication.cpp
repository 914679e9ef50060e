#include "widgets/tapplication.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>

#include "widgets/dispatchguard.h"
#include "widgets/windowwait.h"

namespace {
QString title;
TApplication::Presenter presenter;
DispatchLevels dispatchLevels;

// Ctrl+C copies the message, so that it can be pasted into a report.
class ErrorBox : public QMessageBox {
 public:
  explicit ErrorBox(const TErrorBox& box)
      : QMessageBox(QMessageBox::Critical, box.Caption, box.Text, QMessageBox::Ok,
                    QApplication::activeWindow()) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy)) {
      QGuiApplication::clipboard()->setText(text());
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
};

void ShowModalBox(const TErrorBox& box) {
  ErrorBox message(box);
  message.exec();
}
}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}
TApplication::~TApplication() = default;

QString TApplication::Title() {
  return title.isEmpty() ? QCoreApplication::applicationName() : title;
}
void TApplication::setTitle(const QString& value) {
  title = value;
  // Not the display name: Qt would append that to every window title on X11.
  QCoreApplication::setApplicationName(value);
  QGuiApplication::setDesktopFileName(value);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  if (WaitHandlesEvents()) {
    // Nothing may unwind through a wait's event handling, and no box may open inside it: an
    // exception from an event handled meanwhile is shown once the wait is over.
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      HoldErrorUntilWaitEnds(std::current_exception());
      return true;
    }
  }
  bool handled = false;
  RunDispatched(dispatchLevels, [&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

void TApplication::ShowException(const std::exception& error) {
  const TErrorBox box{Title(), ErrorText(error.what())};
  // Through a copy: a presenter may replace itself while it runs.
  if (const Presenter shown = presenter)
    shown(box);
  else
    ShowModalBox(box);
}

QString TApplication::ErrorText(const std::string& message) {
  QString text = QString::fromStdString(message);
  if (!text.isEmpty() && text.back() > QLatin1Char('.')) text += QLatin1Char('.');
  return text;
}

void TApplication::setPresenter(Presenter value) {
  presenter = std::move(value);
}
