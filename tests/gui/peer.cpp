// The other programs of the whole-program tests, one per mode:
//   peer desk              paints the root window and shows a panel docked at the screen's
//                          bottom edge (it reserves its strip, as a desktop panel does)
//   peer drag FILE...      a window that starts a drag of the files' URLs, offering copy and
//                          move with move proposed, and prints the action the target took; a
//                          FILE that begins with "file:" is taken as an encoded URL, so that
//                          a name's bytes need not be text
//   peer clipboard         prints the clipboard's text
// The desk and the drag source run until they are ended by their process id.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <vector>

#include "peer.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

void SetProperty(xcb_connection_t* c, xcb_window_t w, const char* name, xcb_atom_t type,
                 const std::vector<std::uint32_t>& values) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, name), type, 32,
                      static_cast<std::uint32_t>(values.size()), values.data());
}

int Desk() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (const int error = xcb_connection_has_error(c)) {
    std::fprintf(stderr, "peer: no display (%d)\n", error);
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::uint32_t root_colour = kDeskColour;
  xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXEL, &root_colour);
  xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);

  const int width = screen->width_in_pixels;
  const int top = screen->height_in_pixels - kPanelHeight;
  const xcb_window_t panel = xcb_generate_id(c);
  const std::uint32_t values[] = {kPanelColour};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, screen->root, 0, static_cast<std::int16_t>(top),
                    static_cast<std::uint16_t>(width), kPanelHeight, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
  const char name[] = "desk panel";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof name - 1, name);
  // The place is the program's own choice (position and size flags 1 | 2 | 4 | 8); the rest of
  // the size hints is left empty.
  std::vector<std::uint32_t> hints(18, 0);
  hints[0] = 1 | 2 | 4 | 8;
  hints[2] = static_cast<std::uint32_t>(top);
  hints[3] = static_cast<std::uint32_t>(width);
  hints[4] = kPanelHeight;
  SetProperty(c, panel, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS, hints);
  SetProperty(c, panel, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM,
              {Atom(c, "_NET_WM_WINDOW_TYPE_DOCK")});
  // left, right, top, bottom; then the start and end of each strip along its edge.
  const auto bottom = static_cast<std::uint32_t>(kPanelHeight);
  SetProperty(c, panel, "_NET_WM_STRUT", XCB_ATOM_CARDINAL, {0, 0, 0, bottom});
  SetProperty(c, panel, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL,
              {0, 0, 0, bottom, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint32_t>(width - 1)});
  xcb_map_window(c, panel);
  xcb_flush(c);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
  xcb_disconnect(c);
  return 0;
}

// The randr protocol's requests by hand: the display runs without its client library's headers.
// Each request is the extension's major opcode and the request's own, a length in 4-byte
// units that xcb fills in, and the request's fields.
xcb_extension_t randrExtension = {"RANDR", 0};

void* RandrRequest(xcb_connection_t* c, std::uint8_t minor, std::vector<std::uint32_t> body,
                   bool void_request) {
  // The first word is the header, which xcb completes; the vector keeps two slots free in
  // front for xcb's own use.
  body.insert(body.begin(), 0);
  struct iovec parts[3] = {{}, {}, {body.data(), body.size() * 4}};
  xcb_protocol_request_t request = {1, &randrExtension, minor,
                                    void_request ? std::uint8_t{1} : std::uint8_t{0}};
  const unsigned sequence = xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &request);
  xcb_generic_error_t* error = nullptr;
  if (void_request) {
    error = xcb_request_check(c, xcb_void_cookie_t{sequence});
    std::free(error);
    return error ? nullptr : c;
  }
  void* reply = xcb_wait_for_reply(c, sequence, &error);
  std::free(error);
  return reply;
}

// Splits the one screen into a left and a right monitor of equal size, as a desk of two
// monitors side by side shows; the left one holds the screen's output and is the primary.
int Monitors() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // Version 1.5 brought the monitors.
  std::free(RandrRequest(c, 0, {1, 5}, false));
  // GetScreenResourcesCurrent: after its 32-byte header the crtcs, then the outputs.
  auto* resources = static_cast<std::uint8_t*>(RandrRequest(c, 25, {screen->root}, false));
  if (!resources) return 1;
  std::uint16_t crtcs = 0, outputs = 0;
  std::memcpy(&crtcs, resources + 16, 2);
  std::memcpy(&outputs, resources + 18, 2);
  std::uint32_t output = 0;
  if (outputs > 0) std::memcpy(&output, resources + 32 + 4 * crtcs, 4);
  std::free(resources);
  if (outputs == 0) return 1;
  const std::uint16_t half = screen->width_in_pixels / 2, height = screen->height_in_pixels;
  const std::uint16_t half_mm = screen->width_in_millimeters / 2,
                      height_mm = screen->height_in_millimeters;
  // SetMonitor: the window, then name, primary and automatic, the count of outputs, x and y,
  // width and height, the size in millimetres, the outputs.
  const auto setMonitor = [&](const char* name, bool primary, std::int16_t x,
                              std::vector<std::uint32_t> monitor_outputs) {
    std::vector<std::uint32_t> body = {
        screen->root,
        Atom(c, name),
        (primary ? 1u : 0u) | (static_cast<std::uint32_t>(monitor_outputs.size()) << 16),
        static_cast<std::uint16_t>(x) | 0u,
        half | (static_cast<std::uint32_t>(height) << 16),
        half_mm,
        height_mm};
    body.insert(body.end(), monitor_outputs.begin(), monitor_outputs.end());
    return RandrRequest(c, 43, body, true) != nullptr;
  };
  const bool done = setMonitor("LEFT", true, 0, {output}) &&
                    setMonitor("RIGHT", false, static_cast<std::int16_t>(half), {});
  xcb_disconnect(c);
  return done ? 0 : 1;
}

const char* ActionName(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction:
      return "copy";
    case Qt::MoveAction:
      return "move";
    case Qt::LinkAction:
      return "link";
    default:
      return "ignore";
  }
}

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("drag source"));
    setStyleSheet(QStringLiteral("background: white"));
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { pressedAt_ = event->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressedAt_).manhattanLength() <
            QApplication::startDragDistance())
      return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls_);
    drag->setMimeData(data);
    const Qt::DropAction taken = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Still running afterwards: the target fetches the dragged data from here after the drop.
    std::printf("%s\n", ActionName(taken));
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
  QPoint pressedAt_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "desk") == 0) return Desk();
  if (argc >= 2 && std::strcmp(argv[1], "monitors") == 0) return Monitors();
  QApplication app(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "screens") == 0) {
    for (const QScreen* screen : QGuiApplication::screens()) {
      const QRect g = screen->geometry();
      std::printf("%d,%d %dx%d\n", g.x(), g.y(), g.width(), g.height());
    }
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "clipboard") == 0) {
    std::printf("%s\n", qPrintable(QGuiApplication::clipboard()->text()));
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "drag") == 0) {
    QList<QUrl> urls;
    for (int i = 2; i < argc; ++i)
      urls.push_back(std::strncmp(argv[i], "file:", 5) == 0
                         ? QUrl::fromEncoded(argv[i])
                         : QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    DragSource source(urls);
    source.setGeometry(kDragSourceRect);
    source.show();
    return app.exec();
  }
  std::fprintf(stderr, "usage: %s desk | monitors | screens | drag FILE... | clipboard\n", argv[0]);
  return 2;
}
