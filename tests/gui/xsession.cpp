/*
 * Gives a test its own X display and drives it from outside through command line tools.
 * StartDisplay has to succeed first, because it sets the display_ that later programs and tools
 * receive as DISPLAY. Long-running programs go through Launch, which keeps them in processes_ for
 * the destructor to end; short queries and input go through Tool, which blocks until the tool
 * exits. Window lookups and geometry are parsed out of the tools' printed text, with empty results
 * standing for failure. ScreenFrames alone talks to the display directly over xcb.
 */
#include "xsession.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <xcb/xcb.h>

namespace {

// Picks the whole numbers out of a printed property in order: "0, 0, 1280, 984" gives 0, 0, 1280,
// 984, and text without digits gives an empty list. Callers check the count before they index.
QList<int> Numbers(const QString& text) {
  QList<int> numbers;
  static const QRegularExpression number(R"(-?\d+)");
  for (auto it = number.globalMatch(text); it.hasNext();)
    numbers.push_back(it.next().captured().toInt());
  return numbers;
}

}  // namespace

XSession::~XSession() {
  // The display server is launched first, so going backwards ends its clients while they still
  // have a display.
  for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) End(**it);
}

void XSession::End(QProcess& p) {
  // QProcess signals the one process it started, by its id.
  if (p.state() == QProcess::NotRunning) return;
  // A polite request first; a process that ignores it for 3 seconds is killed. One stubborn
  // process can thus hold up the caller for about 6 seconds.
  p.terminate();
  if (!p.waitForFinished(3000)) {
    p.kill();
    p.waitForFinished(3000);
  }
}

QString XSession::MissingTool(Manager manager) {
  QStringList tools{"Xvfb", "xdotool", "xdpyinfo", "xwininfo", "xprop", "import"};
  if (manager == Manager::Openbox)
    tools << "openbox"
          << "wmctrl";
  for (const QString& tool : tools)
    if (QStandardPaths::findExecutable(tool).isEmpty()) return tool;
  return {};
}

bool XSession::StartDisplay(QSize screen) {
  // Xvfb takes the first free display number itself and says which: tests that start at the
  // same time never share one. Without -noreset it would reset when its last client leaves,
  // and refuse the next one meanwhile.
  QProcess& xvfb =
      Launch("Xvfb",
             {"-displayfd", "1", "-noreset", "-screen", "0",
              QString("%1x%2x24").arg(screen.width()).arg(screen.height()), "-nolisten", "tcp"},
             QProcess::ForwardedErrorChannel);
  if (!xvfb.waitForStarted(5000)) return false;
  // Only the error channel is forwarded, so standard output stays readable here. The loop goes on
  // until a whole line is in, as a partial read could cut the number short; the 10 seconds apply
  // to each wait, not to the sum.
  while (!xvfb.canReadLine())
    if (!xvfb.waitForReadyRead(10000)) return false;
  bool number = false;
  const int display = QString::fromLatin1(xvfb.readLine()).trimmed().toInt(&number);
  if (!number) return false;
  display_ = QString(":%1").arg(display);
  // A printed number alone is not taken as readiness: a client must connect and exit with 0.
  return WaitFor(10000, [&] { return Tool("xdpyinfo", {"-display", display_}).exitCode == 0; });
}

bool XSession::StartWindowManager(Manager manager) {
  // Set before the start is tried, so WindowManager() names the requested manager even when this
  // returns false.
  manager_ = manager;
  if (manager == Manager::None) return true;
  // A window mapped in the moments before openbox manages windows would stay unmapped: wait
  // until it has published the work area.
  if (!Launch("openbox", {"--sm-disable"}).waitForStarted(5000)) return false;
  return WaitFor(10000, [&] { return !Property({}, "_NET_WORKAREA").isEmpty(); });
}

QProcess& XSession::Launch(const QString& program, const QStringList& args,
                           QProcess::ProcessChannelMode channels, const QString& folder) {
  // The vector holds pointers, so the returned reference stays valid when later launches make it
  // grow.
  auto& p = processes_.emplace_back(std::make_unique<QProcess>());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display_);
  env.insert("QT_QPA_PLATFORM", "xcb");
  // Under the sanitizers, the session bus library's own allocations are not the programs' leaks.
  env.insert("LSAN_OPTIONS", "suppressions=" KORVITA_LSAN_SUPPRESSIONS ":print_suppressions=0");
  p->setProcessEnvironment(env);
  p->setProcessChannelMode(channels);
  if (!folder.isEmpty()) p->setWorkingDirectory(folder);
  // This does not wait for the program to run; callers that depend on it use waitForStarted or
  // waitForFinished.
  p->start(program, args);
  return *p;
}

XSession::ToolRun XSession::Tool(const QString& program, const QStringList& args,
                                 int timeoutMs) const {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display_);
  env.insert("QT_QPA_PLATFORM", "xcb");
  p.setProcessEnvironment(env);
  p.start(program, args);
  ToolRun run;
  // Also false when the program could not be started. Either way the result keeps exit code -1 and
  // empty output, which a crash's exit code matches below.
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return run;
  }
  run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  return run;
}

std::optional<QString> XSession::FindWindow(const QString& pattern) const {
  const ToolRun run = Tool("xdotool", {"search", "--onlyvisible", "--name", pattern});
  // One id is printed per line; further matches are dropped.
  const QString id = run.out.section('\n', 0, 0).trimmed();
  if (run.exitCode != 0 || id.isEmpty()) return std::nullopt;
  return id;
}

QString XSession::WindowName(const QString& id) const {
  return Tool("xdotool", {"getwindowname", id}).out.trimmed();
}

QString XSession::FocusedWindow() const {
  return Tool("xdotool", {"getwindowfocus"}).out.trimmed();
}

QRect XSession::ClientRect(const QString& id) const {
  // Never with an empty id: xwininfo would wait for a click.
  if (id.isEmpty()) return {};
  const QString info = Tool("xwininfo", {"-id", id}).out;
  const auto field = [&](const char* name) {
    const QRegularExpression re(QString(name) + R"(:\s+(-?\d+))");
    // A field that is not found reads as 0, so a window that has gone gives an empty rectangle at
    // 0,0.
    return re.match(info).captured(1).toInt();
  };
  return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
               field("Height"));
}

QMargins XSession::FrameExtents(const QString& id) const {
  const QList<int> n = Numbers(Property(id, "_NET_FRAME_EXTENTS"));
  // Without the property the margins are zero, and OuterRect then equals ClientRect.
  if (n.size() != 4) return {};
  return QMargins(n[0], n[2], n[1], n[3]);  // the property's order: left, right, top, bottom
}

QStringList XSession::WindowState(const QString& id) const {
  QStringList states;
  static const QRegularExpression atom(R"(_NET_WM_STATE_(\w+))");
  for (auto it = atom.globalMatch(Property(id, "_NET_WM_STATE")); it.hasNext();)
    states << it.next().captured(1);
  return states;
}

QString XSession::Property(const QString& id, const QString& name) const {
  const QStringList where = id.isEmpty() ? QStringList{"-root"} : QStringList{"-id", id};
  const QString out = Tool("xprop", where + QStringList{name}).out.trimmed();
  // Without an equals sign there is no value to read. Cutting at the first one keeps any others
  // that belong to the value.
  return out.contains('=') ? out.section('=', 1).trimmed() : QString();
}

QRect XSession::WorkArea() const {
  const QList<int> n = Numbers(Property({}, "_NET_WORKAREA"));
  // The property carries four numbers for each desktop, so there may be more than four; the first
  // desktop's are used.
  if (n.size() < 4) return {};
  return QRect(n[0], n[1], n[2], n[3]);
}

QString XSession::ShotPath(const QString& name) {
  return QString(KORVITA_SHOT_DIR) + "/" + name;
}

QImage XSession::Screenshot(const QString& name) const {
  QDir().mkpath(KORVITA_SHOT_DIR);
  const QString path = ShotPath(name);
  Tool("import", {"-window", "root", path}, 10000);
  return QImage(path).convertToFormat(QImage::Format_RGB32);
}

std::vector<XSession::Frame> XSession::ScreenFrames(const QString& id,
                                                    const std::function<void()>& action,
                                                    int durationMs, int intervalMs) const {
  std::vector<Frame> frames;
  xcb_connection_t* c = xcb_connect(display_.toLatin1().constData(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return frames;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  bool number = false;
  // Base 0 accepts both decimal and 0x ids. An empty id fails to parse and leaves each frame's
  // client rectangle empty.
  const auto window = static_cast<xcb_window_t>(id.toUInt(&number, 0));
  const auto grab = [&] {
    Frame frame;
    xcb_grab_server(c);
    if (number) {
      xcb_get_geometry_reply_t* size =
          xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
      // A framed window's own geometry is relative to its frame, so its corner is translated to
      // root coordinates.
      xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
          c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
      if (size && place)
        frame.client = QRect(place->dst_x, place->dst_y, size->width, size->height);
      std::free(size);
      std::free(place);
    }
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, ~0u),
                            nullptr);
    xcb_ungrab_server(c);
    // The ungrab is only queued until flushed; without this the other clients would stay frozen
    // during the sleep that follows.
    xcb_flush(c);
    // A 24-bit screen comes as 32 bits per pixel, blue first: QImage's RGB32 on this machine.
    if (reply && reply->depth == 24 &&
        xcb_get_image_data_length(reply) ==
            4 * screen->width_in_pixels * screen->height_in_pixels) {
      // The image only wraps the reply's memory, so it is copied before the reply is freed.
      frame.image = QImage(xcb_get_image_data(reply), screen->width_in_pixels,
                           screen->height_in_pixels, QImage::Format_RGB32)
                        .copy();
      frames.push_back(std::move(frame));
    }
    std::free(reply);
  };
  grab();
  action();
  const auto start = std::chrono::steady_clock::now();
  for (int at = 0; at <= durationMs; at += intervalMs) {
    // Times count from the fixed start, so slow grabs do not add up to drift. With 500 and 50,
    // grabs are due at 0, 50 and so on to 500: 11, plus the one before the action. The interval
    // must be above zero for the loop to end.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(at));
    grab();
  }
  xcb_disconnect(c);
  return frames;
}

void XSession::Click(QPoint at) const {
  Tool("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
  Tool("xdotool", {"click", "1"});
}

void XSession::Type(const QString& text) const {
  Tool("xdotool", {"type", "--delay", "5", text});
}

void XSession::Key(const QString& keys) const {
  Tool("xdotool", {"key", keys});
}

void XSession::Drag(QPoint from, QPoint to) const {
  const auto moveTo = [this](QPoint p) {
    Tool("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())});
  };
  moveTo(from);
  Tool("xdotool", {"mousedown", "1"});
  // A few small steps past the drag threshold, then on to the target.
  for (int i = 1; i <= 4; ++i) {
    moveTo(from + QPoint(3 * i, 3 * i));
    QThread::msleep(30);
  }
  const QPoint start = from + QPoint(12, 12);
  for (int i = 1; i <= 15; ++i) {
    // Multiplying before dividing makes the last step land exactly on the target. From 112,112 to
    // 412,262 the first step goes to 132,122.
    moveTo(start + (to - start) * i / 15);
    QThread::msleep(30);
  }
  QThread::msleep(200);
  Tool("xdotool", {"mouseup", "1"});
}
