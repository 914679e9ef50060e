#include "korvitaunit.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <memory>

#include "core/formreading.h"
#include "droppednames.h"
#include "widgets/windowmanager.h"
#include "widgets/windowwait.h"

namespace korvitaUnit {

TMainForm* MainForm = nullptr;

std::int32_t PanoOffset = 0;
std::int32_t ViewMode = 0;
std::int32_t ScrollSpeed = 0;
std::int32_t ImageHeight = 0;
std::int32_t ImageWidth = 0;
std::int32_t FreshLoad = 0;
std::int32_t ViewStride = 0;
std::uint32_t* ViewPixels = nullptr;
std::int32_t SourceStride = 0;
std::uint32_t* SourcePixels = nullptr;

}  // namespace korvitaUnit

using namespace korvitaUnit;

namespace {

// Only drops of files (URL lists) are taken, as from a file manager; plain text is not. A drop
// is always taken as a copy: after a move the other program may delete the file, which the
// viewer only reads. A drop that offers no copy is refused.
bool TakeAsCopy(QDropEvent* e) {
  if (!e->mimeData()->hasUrls() || !(e->possibleActions() & Qt::CopyAction)) return false;
  e->setDropAction(Qt::CopyAction);
  e->accept();
  return true;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  MainForm = this;
  {
    // Settings are applied as a stored form is read: no control acts on them yet.
    FormReadingScope reading;
    CreateComponents();
  }
  slidespeed->Loaded();
  SlideAngle->Loaded();
  SlideStretch->Loaded();
  RouteEvents();
  WatchFrame(*this, [this] { FollowWindowSystem(); });
  FormCreate(this);
}

TMainForm::~TMainForm() {
  if (MainForm == this) MainForm = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TMainForm::FormCreate(QObject*) {
  setAcceptDrops(true);
  ViewMode = 0;
  ImageHeight = 0;
  ImageWidth = 0;
  FreshLoad = 0;
}

void TMainForm::FormKeyDown(QObject*, int&, Qt::KeyboardModifiers) {}

void TMainForm::FormMouseMove(QObject*, int, int) {}

// ---------------------------------------------------------------------------------------------
// Outer size and placement

// The frame as the window system has it now: QWidget's frameGeometry() learns of a new frame
// only with the next move or resize.
QSize TMainForm::FrameExtra() const {
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

QSize TMainForm::OuterSize() const {
  // Full screen is the window manager's answer, which may still be on its way: until it
  // arrives the window already counts as large as the screen it asked to cover.
  if (fullScreenTarget_) return fullScreenTarget_->size();
  return size() + FrameExtra();
}

int TMainForm::Width() const {
  return OuterSize().width();
}

int TMainForm::Height() const {
  return OuterSize().height();
}

void TMainForm::SetOuterSize(int width, int height) {
  appliedExtra_ = FrameExtra();
  // Without a frame yet, the window manager may still add one.
  if (appliedExtra_.isNull())
    pendingOuter_ = QSize(width, height);
  else
    pendingOuter_.reset();
  resize(std::max(0, width - appliedExtra_.width()), std::max(0, height - appliedExtra_.height()));
}

void TMainForm::CentreOnScreen() {
  const QScreen* s = screen();
  if (!s || borderStyle_ != bsSizeable ||
      (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)))
    return;
  const QRect area = s->geometry();
  const int left = std::max(0, (area.width() - Width()) / 2);
  const int top = std::max(0, (area.height() - Height()) / 2);
  const QPoint at(area.x() + left, area.y() + top);
  // Through the native window once there is one: QWidget::move() places the frame by the frame
  // it last heard of, which is stale while the window manager is still changing it.
  if (QWindow* window = windowHandle())
    window->setFramePosition(at);
  else
    move(at);
}

void TMainForm::FollowWindowSystem() {
  // A window manager adds its frame only after the window is shown: the outer size (and the
  // centring) asked for before is applied again once, when the frame first becomes known.
  // From then on the window manager has the say: a maximise or a resize by the user stays.
  if (pendingOuter_ && FrameExtra() != appliedExtra_) {
    const QSize outer = *pendingOuter_;
    const bool centre = centrePending_;
    SetOuterSize(outer.width(), outer.height());
    if (centre) CentreOnScreen();
    pendingOuter_.reset();
    centrePending_ = false;
  }
  // Full screen is there once the window covers the screen without a frame, or it will not come
  // when the window manager has ended it.
  if (fullScreenTarget_ && ((geometry() == *fullScreenTarget_ && FrameExtra().isNull()) ||
                            !(windowState() & Qt::WindowFullScreen)))
    fullScreenTarget_.reset();
  // A change of the frame alone changes the outer size without resizing the client area.
  if (OuterSize() != laidOutFor_) RelayOut();
}

void TMainForm::RelayOut() {
  laidOutFor_ = OuterSize();
  Dispatch([this] { FormResize(this); });
}

bool TMainForm::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  switch (e->type()) {
    case QEvent::Show:
      // The native window exists by now (asking for it earlier would make it before it is
      // placed) and is mapped after this event.
      FillNewAreaWith(*this, palette().color(QPalette::Window));
      [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      FollowWindowSystem();
      break;
    default:
      break;
  }
  return handled;
}

// ---------------------------------------------------------------------------------------------
// Window events: each reaches its handler through Dispatch.

void TMainForm::Dispatch(const std::function<void()>& handler) {
  // While a decode waits, its own progress events run and every other handler runs after it.
  if (HoldUntilWaitEnds(this, handler)) return;
  RunDispatched(dispatchLevels_, handler);
}

void TMainForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Panel1->Realign();
  RelayOut();
}

void TMainForm::mousePressEvent(QMouseEvent* e) {
  click_.Press(*e);
  e->accept();
}

void TMainForm::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (click_.Release(*e, rect())) Dispatch([this] { PanelbildClick(this); });
}

void TMainForm::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  Dispatch([this, at] { FormMouseMove(this, at.x(), at.y()); });
}

void TMainForm::keyPressEvent(QKeyEvent* e) {
  const int pressed = e->key();
  const Qt::KeyboardModifiers shift = e->modifiers();
  Dispatch([this, pressed, shift] {
    int key = pressed;
    FormKeyDown(this, key, shift);
  });
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e) {
  TakeAsCopy(e);
}

void TMainForm::dragMoveEvent(QDragMoveEvent* e) {
  TakeAsCopy(e);
}

void TMainForm::dropEvent(QDropEvent* e) {
  if (!TakeAsCopy(e)) return;
  // The other program waits for the drop event to return: release the drop now and load the
  // names from the queue, so that neither the decodes nor an error box keep it waiting.
  auto message = std::make_shared<TWMDropFiles>();
  message->Names = DroppedNames(*e->mimeData());
  QMetaObject::invokeMethod(
      this, [this, message] { Dispatch([this, message] { WMDropFiles(*message); }); },
      Qt::QueuedConnection);
}
