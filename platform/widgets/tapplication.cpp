#include "widgets/tapplication.h"

#include <QMessageBox>
#include <QThread>
#include <vector>

#include "core/exception.h"

namespace {
QString title;
TApplication::Presenter presenter;
// Loop level of each dispatch in progress, innermost last.
std::vector<int> dispatchLevels;

void ShowModalBox(const TErrorBox& box) {
  QMessageBox message(QMessageBox::Critical, box.Caption, box.Text, QMessageBox::Ok,
                      QApplication::activeWindow());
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
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // An exception ends the handler that raised it and every handler that called it
  // synchronously; it is shown where the running event loop dispatched the first of them.
  // Events sent from inside a handler at the same loop level let it pass on upward.
  const int level = QThread::currentThread()->loopLevel();
  const bool outermost = dispatchLevels.empty() || dispatchLevels.back() < level;
  dispatchLevels.push_back(level);
  struct Pop {
    ~Pop() { dispatchLevels.pop_back(); }
  } pop;
  if (!outermost) return QApplication::notify(receiver, event);
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowException(Exception("Unknown exception"));
  }
  return false;
}

void TApplication::ShowException(const std::exception& error) {
  const TErrorBox box{Title(), ErrorText(error.what())};
  if (presenter)
    presenter(box);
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
