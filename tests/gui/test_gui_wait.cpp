#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "viewertest.h"

// The window while a long decode runs: it repaints what the closed file dialog covered, shows
// the progress bar growing across the bottom of the band, answers the window manager's ping,
// and takes a close request only once the decode is over.
namespace {

using Manager = XSession::Manager;

// The progress bar: 4 rows high, this blue where done.
constexpr QRgb kBarFill = qRgb(48, 140, 198);
constexpr int kBarHeight = 4;

// An X client of the test's own that speaks to the viewer's window as a window manager does.
class WindowManagerMessages {
 public:
  explicit WindowManagerMessages(const QString& display)
      : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    protocols_ = Atom("WM_PROTOCOLS");
    ping_ = Atom("_NET_WM_PING");
    delete_ = Atom("WM_DELETE_WINDOW");
    // Qt answers a ping on the root window to the clients that select its structure there
    // (or redirect its children, which only a window manager may).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }
  ~WindowManagerMessages() { xcb_disconnect(connection_); }
  WindowManagerMessages(const WindowManagerMessages&) = delete;
  WindowManagerMessages& operator=(const WindowManagerMessages&) = delete;

  bool Connected() const { return xcb_connection_has_error(connection_) == 0; }

  // Sends _NET_WM_PING to the window; how long its answer took, nothing when none came in time.
  std::optional<qint64> Ping(xcb_window_t window, int timeoutMs) {
    const std::uint32_t stamp = ++stamp_;
    Send(window, ping_, stamp);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
        const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (answer->type == protocols_ && answer->data.data32[0] == ping_ &&
            answer->data.data32[1] == stamp && answer->data.data32[2] == window)
          return waited.elapsed();
      }
      QThread::msleep(2);
    }
    return std::nullopt;
  }

  // Asks the window to close, as a window manager's close button does.
  void RequestClose(xcb_window_t window) { Send(window, delete_, XCB_CURRENT_TIME); }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  void Send(xcb_window_t window, xcb_atom_t protocol, std::uint32_t time) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols_;
    message.data.data32[0] = protocol;
    message.data.data32[1] = time;
    message.data.data32[2] = window;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  xcb_atom_t protocols_ = 0, ping_ = 0, delete_ = 0;
  std::uint32_t stamp_ = 0x4b6f0000;
};

class WaitOnX : public ViewerTest, public ::testing::WithParamInterface<Manager> {
 protected:
  void SetUp() override { Begin(GetParam()); }

  // The band's last shown row before the first load: the bar's row. The band is as high as the
  // window's outer size, so a frame cuts its bottom off and the bar runs above the cut.
  int BarRow() const { return Client().top() + Client().height() - 2; }

  // How many pixels of the bar's row are in its fill colour; 0 when no bar is shown.
  int BarFilled(const QImage& shot) const {
    return CountColour(shot.copy(QRect(Client().left(), BarRow(), Client().width(), 1)),
                       kBarFill & 0xffffff);
  }

  // The viewer started, and a client of the test's own connected to its display.
  void StartViewerAndSpeakToIt() {
    ASSERT_NO_FATAL_FAILURE(StartViewer());
    messages_.emplace(session.Display());
    ASSERT_TRUE(messages_->Connected());
    id = static_cast<xcb_window_t>(window.toULong());
  }

  // A picture of noise whose rows take a second or two to decode.
  QString SlowJpeg() {
    JpegFixture fixture;
    fixture.width = 4800;
    fixture.height = 3600;
    fixture.noise = true;
    fixture.arithmetic = true;
    const std::filesystem::path path = dir / "slow.jpg";
    WriteBytes(path, MakeJpeg(fixture));
    return QString::fromStdString(path.string());
  }

  std::optional<WindowManagerMessages> messages_;
  xcb_window_t id = 0;
};

TEST_P(WaitOnX, TheWindowRepaintsShowsTheBarGrowingAndAnswersPingsWhileAPictureDecodes) {
  const QString slow = SlowJpeg();
  ASSERT_NO_FATAL_FAILURE(StartViewerAndSpeakToIt());
  WindowManagerMessages& messages = *messages_;
  ASSERT_TRUE(messages.Ping(id, 2000).has_value()) << "no answer to a ping before any load";
  const QRect client = Client();
  // Below the menu bar, above the bar's strip: black but for the placeholder caption.
  const QRect band(client.left(), client.top() + 27, client.width(),
                   client.height() - 27 - kBarHeight);
  const QImage before = Shot("before.png");

  ASSERT_NO_FATAL_FAILURE(ChooseInDialog(slow));
  // The dialog has closed and the decode runs: every shot until the picture is shown.
  std::vector<int> widths;
  std::vector<QImage> shots;
  std::optional<qint64> pingDuringDecode;
  QElapsedTimer since;
  since.start();
  while (since.elapsed() < 30000) {
    const QImage shot = session.Screenshot(ShotName(QString("decoding-%1.png").arg(shots.size())));
    const int filled = BarFilled(shot);
    if (filled == 0 && !widths.empty()) break;  // the decode is over
    if (filled > 0) {
      widths.push_back(filled);
      shots.push_back(shot);
      if (!pingDuringDecode) {
        pingDuringDecode = messages.Ping(id, 1000);
        // A click during the decode waits for its end: the help panel opens only then.
        ClickInWindow(QPoint(347 + 19, 12));
      }
    }
  }
  ASSERT_GE(widths.size(), 2u) << "the bar was not seen twice during the decode";
  EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end()));
  EXPECT_LT(widths.front(), widths.back()) << "the bar did not grow";
  EXPECT_TRUE(pingDuringDecode.has_value()) << "no answer to a ping during the decode";
  std::cout << "[ decoding ] a ping answered in " << pingDuringDecode.value_or(-1)
            << " ms; the bar seen " << widths.size() << " times, from " << widths.front() << " to "
            << widths.back() << " pixels" << std::endl;
  // Where the dialog was, the window's own black band and caption again, and no help panel.
  for (std::size_t i = 0; i < shots.size(); ++i)
    EXPECT_LT(MeanDifference(shots[i], before, band), 0.5)
        << "decoding shot " << i << " does not show the band as before the dialog opened";

  // The picture comes, the bar goes, the click is handled, and pings are answered as before.
  const QRect help = QRect(8, 32, 441, 297).translated(client.topLeft());
  const auto helpShown = [&](const QImage& shot) {
    return Count(shot, help, [](QRgb c) { return Brightness(c) > 200; }) > help.width() * 200;
  };
  QImage after;
  EXPECT_TRUE(XSession::WaitFor(5000, [&] {
    after = Shot("after.png");
    return MeanDifference(after, before, band) > 10 && helpShown(after);
  })) << "the picture and the help panel are not shown after the decode";
  EXPECT_EQ(BarFilled(after), 0);
  EXPECT_TRUE(messages.Ping(id, 2000).has_value());
}

// A close request during a decode waits for its end: the window then closes and the program
// ends normally, with nothing deleted under the decode.
TEST_P(WaitOnX, AClosedWindowWaitsForTheDecodeAndThenEndsTheProgram) {
  const QString slow = SlowJpeg();
  ASSERT_NO_FATAL_FAILURE(StartViewerAndSpeakToIt());
  WindowManagerMessages& messages = *messages_;
  ASSERT_NO_FATAL_FAILURE(ChooseInDialog(slow));
  ASSERT_TRUE(XSession::WaitFor(10000, [&] { return BarFilled(Shot("decoding.png")) > 0; }))
      << "the decode did not show its bar";
  messages.RequestClose(id);
  // Still there, and still decoding, a moment after the request.
  QThread::msleep(200);
  EXPECT_EQ(viewer->state(), QProcess::Running);
  EXPECT_GT(BarFilled(Shot("after-close-request.png")), 0);
  ASSERT_TRUE(viewer->waitForFinished(30000)) << "the program did not end after the decode";
  EXPECT_EQ(viewer->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(viewer->exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Viewer, WaitOnX, ::testing::Values(Manager::None, Manager::Openbox),
                         [](const auto& info) {
                           return info.param == Manager::None ? "WithoutWindowManager"
                                                              : "UnderOpenbox";
                         });

}  // namespace
