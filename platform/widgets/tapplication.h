#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <string>

// What the default exception display shows: an error box with this caption and text.
struct TErrorBox {
  QString Caption;
  QString Text;
};

// The application object. Its event dispatch catches every exception that leaves a handler and
// shows it in an error box captioned with the application's Title; the loop then goes on
// (RunDispatched in widgets/dispatchguard.h says where an exception is shown).
class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Names the task bar entry (the application's name, which X11 gives windows as their class,
  // and its desktop file name) and captions the error boxes; the program sets "Korvita".
  static QString Title();
  static void setTitle(const QString& title);

  bool notify(QObject* receiver, QEvent* event) override;

  // The same display, for code that catches at a boundary of its own (the main window's
  // handlers). Works with any QApplication, not only this class.
  static void ShowException(const std::exception& error);
  // The box's text: the message, with a period added when its last character sorts after ".".
  static QString ErrorText(const std::string& message);

  // Shows the box; by default a modal message box with the error icon. Tests replace it to read
  // what would be shown; an empty presenter restores the default.
  using Presenter = std::function<void(const TErrorBox&)>;
  static void setPresenter(Presenter presenter);
};
