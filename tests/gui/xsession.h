#pragma once

#include <QImage>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A virtual X display of one test's own, with or without a window manager, and the tools that
// drive and look at it. Every process the session starts is ended by its id when it goes, the
// last started first.
class XSession {
 public:
  enum class Manager { None, Openbox };

  struct ToolRun {
    int exitCode = -1;
    QString out;
  };

  XSession() = default;
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // The first tool this kind of session needs that is not installed; empty when none is missing.
  static QString MissingTool(Manager manager);

  // Starts the display with one screen of the given size; false when it did not come up.
  bool StartDisplay(QSize screen = QSize(1280, 1024));
  // Starts the window manager on the display; false when it did not come up. Windows mapped
  // before are managed from its start.
  bool StartWindowManager(Manager manager);
  Manager WindowManager() const { return manager_; }
  const QString& Display() const { return display_; }

  // Starts a program on the display, its output channels as given, in the given working folder
  // (by default the test's own); it is ended with the session.
  QProcess& Launch(const QString& program, const QStringList& args,
                   QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels,
                   const QString& folder = {});

  // Ends a program the session started, by its id, before the session ends.
  static void End(QProcess& p);

  // Runs a tool on the display to its end (or kills it after the timeout).
  ToolRun Tool(const QString& program, const QStringList& args, int timeoutMs = 5000) const;

  // Polls the condition every 100 ms until it holds or the time is up; the last answer.
  template <class Condition>
  static bool WaitFor(int timeoutMs, Condition condition);

  // Id of the first visible window whose name matches; nothing when there is none (yet).
  std::optional<QString> FindWindow(const QString& pattern) const;
  // The window's name as its title bar shows it.
  QString WindowName(const QString& id) const;
  // The window that has the keyboard focus.
  QString FocusedWindow() const;
  // The client area on the screen, without the window manager's frame.
  QRect ClientRect(const QString& id) const;
  // The frame the window manager drew around the window; none without one.
  QMargins FrameExtents(const QString& id) const;
  QRect OuterRect(const QString& id) const { return ClientRect(id) + FrameExtents(id); }
  // The window's _NET_WM_STATE, names without their _NET_WM_STATE_ prefix.
  QStringList WindowState(const QString& id) const;
  // One property of a window (or of the root window for an empty id) as xprop prints its value.
  QString Property(const QString& id, const QString& name) const;
  // Where maximised windows go: the screen less what panels reserve.
  QRect WorkArea() const;

  // The whole screen, also saved under the tests' screenshot folder as the given name.
  QImage Screenshot(const QString& name) const;
  static QString ShotPath(const QString& name);
  // The screen, and where the client area of the window `id` stood on it at that moment (empty
  // for an empty id or a window not found): both read in one grab of the server, so that what
  // the window manager draws around or behind the window is told apart from the window's own.
  struct Frame {
    QImage image;
    QRect client;
  };
  // The screen as it stands, once before `action` and then every `intervalMs` for `durationMs`
  // after it: grabbed straight from the display, fast enough to see frames that last a few
  // tens of milliseconds (a screenshot tool takes 100 ms or more per shot).
  std::vector<Frame> ScreenFrames(const QString& id, const std::function<void()>& action,
                                  int durationMs, int intervalMs) const;

  void Click(QPoint at) const;
  void Type(const QString& text) const;
  void Key(const QString& keys) const;
  // A drag with the left button held, in separate steps as X clients see a real one.
  void Drag(QPoint from, QPoint to) const;

 private:
  Manager manager_ = Manager::None;
  QString display_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

template <class Condition>
bool XSession::WaitFor(int timeoutMs, Condition condition) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    if (condition()) return true;
    QThread::msleep(100);
  }
  return condition();
}
