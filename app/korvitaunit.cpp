#include "korvitaunit.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <memory>

#include "core/formreading.h"
#include "droppednames.h"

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

QSize TMainForm::FrameExtra() const {
  return frameGeometry().size() - size();
}

// Without a frame the client area is the whole window.
int TMainForm::Width() const {
  return borderStyle_ == bsNone ? width() : frameGeometry().width();
}

int TMainForm::Height() const {
  return borderStyle_ == bsNone ? height() : frameGeometry().height();
}

void TMainForm::SetOuterSize(int width, int height) {
  pendingOuter_ = QSize(width, height);
  appliedExtra_ = FrameExtra();
  resize(std::max(0, width - appliedExtra_.width()), std::max(0, height - appliedExtra_.height()));
}

void TMainForm::CentreOnScreen() {
  const QScreen* s = screen();
  if (!s) return;
  const QRect area = s->geometry();
  const int left = std::max(0, (area.width() - Width()) / 2);
  const int top = std::max(0, (area.height() - Height()) / 2);
  move(area.x() + left, area.y() + top);
}

bool TMainForm::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  switch (e->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      // The window system may add the frame only after the window is shown: keep the outer
      // size (and the centring) the window was given.
      if (pendingOuter_ && borderStyle_ == bsSizeable && FrameExtra() != appliedExtra_) {
        SetOuterSize(pendingOuter_->width(), pendingOuter_->height());
        if (centrePending_) CentreOnScreen();
      }
      break;
    default:
      break;
  }
  return handled;
}

// ---------------------------------------------------------------------------------------------
// Window events: each reaches its handler through Dispatch.

void TMainForm::Dispatch(const std::function<void()>& handler) {
  RunDispatched(dispatchLevels_, handler);
}

void TMainForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Panel1->Realign();
  Dispatch([this] { FormResize(this); });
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
  // Only drops of files (URL lists) are taken, as from a file manager; plain text is not.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e) {
  if (!e->mimeData()->hasUrls()) return;
  // The other program waits for the drop event to return: release the drop now and load the
  // names from the queue, so that neither the decodes nor an error box keep it waiting.
  auto message = std::make_shared<TWMDropFiles>();
  message->Names = DroppedNames(*e->mimeData());
  e->acceptProposedAction();
  QMetaObject::invokeMethod(
      this, [this, message] { Dispatch([this, message] { WMDropFiles(*message); }); },
      Qt::QueuedConnection);
}
