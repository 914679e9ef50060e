/*
 * Talks to the X server over the connection Qt already holds, for window manager matters that Qt
 * does not pass on. Each public function first asks X11Connection and, when there is none, returns
 * at once. Queries go through Atom and Supported, which send a request and wait for its reply,
 * while FrameWatcher listens to the event stream until its window is destroyed.
 */
#include "widgets/windowmanager.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QColor>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <xcb/xcb.h>

namespace {

// XCB replies are allocated with malloc and belong to the caller, so they are released with free
// on every return path.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_connection_t* X11Connection() {
  const auto* x11 =
      qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The 0 asks the server to create the atom if no client has used the name yet, so XCB_ATOM_NONE
// comes back only when the request fails.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const auto length = static_cast<std::uint16_t>(std::strlen(name));
  const XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, length, name), nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Whether the running window manager lists the feature among those it supports, on the root
// window of `window`'s screen; false when none runs.
bool Supported(xcb_connection_t* connection, xcb_window_t window, const char* feature) {
  const XcbReply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
  if (!tree) return false;
  const xcb_atom_t wanted = Atom(connection, feature);
  // The length limit counts four-byte units, so up to 4096 atoms are read.
  const XcbReply<xcb_get_property_reply_t> list(
      xcb_get_property_reply(
          connection,
          xcb_get_property(connection, 0, tree->root, Atom(connection, "_NET_SUPPORTED"),
                           XCB_ATOM_ATOM, 0, 4096),
          nullptr),
      &std::free);
  // A property that is not set comes back with format 0, which counts as an empty list.
  if (!list || list->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
  // The length is in bytes and an atom takes four: 40 bytes hold 10 atoms.
  const int count = xcb_get_property_value_length(list.get()) / 4;
  return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// Window managers publish the frame's size in this property of the client window.
class FrameWatcher : public QObject, public QAbstractNativeEventFilter {
 public:
  FrameWatcher(QWidget& window, xcb_atom_t extents, std::function<void()> changed)
      : QObject(&window), window_(window), extents_(extents), changed_(std::move(changed)) {
    qGuiApp->installNativeEventFilter(this);
  }
  ~FrameWatcher() override { qGuiApp->removeNativeEventFilter(this); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    // internalWinId, unlike winId, never creates a native window, which must not happen inside an
    // event filter.
    if (notify->atom == extents_ && notify->window == window_.internalWinId()) {
      // Queued: Qt reads the new frame only when it handles this event, after the filter.
      QMetaObject::invokeMethod(this, changed_, Qt::QueuedConnection);
    }
    // The event is only observed; returning true would keep it from Qt.
    return false;
  }

 private:
  QWidget& window_;
  xcb_atom_t extents_;
  std::function<void()> changed_;
};

}  // namespace

bool WindowManagerGivesFullScreen(const QWidget& window) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return true;
  return Supported(connection, static_cast<xcb_window_t>(window.winId()),
                   "_NET_WM_STATE_FULLSCREEN");
}

void WatchFrame(QWidget& window, std::function<void()> changed) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return;
  // The window owns the watcher as its QObject child, and the watcher's destructor removes the
  // filter.
  new FrameWatcher(window, Atom(connection, "_NET_FRAME_EXTENTS"), std::move(changed));
}

void FillNewAreaWith(QWidget& window, const QColor& colour) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return;
  // On a true-colour screen of 24 bits, the screens here, a pixel is the colour's RGB.
  const std::uint32_t pixel = colour.rgb() & 0xFFFFFFu;
  xcb_change_window_attributes(connection, static_cast<xcb_window_t>(window.winId()),
                               XCB_CW_BACK_PIXEL, &pixel);
  // Requests are buffered on the client side; without the flush the colour might reach the server
  // only after the resize.
  xcb_flush(connection);
}
