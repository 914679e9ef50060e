/*
 * Stores a panel's look in its QLabel base: the caption is the label's text and both colours live
 * in the palette, so the getters for colours read them back from there. Caption and hint setters
 * both end in UpdateAccessibleName, which needs the new values already in place. Mouse events go
 * through click_, which decides whether a release counts as a click.
 */
#include "widgets/tpanel.h"

#include <QMouseEvent>

TPanel::TPanel(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(true);
  setBevelOuter(bvRaised);
}

void TPanel::setCaption(const QString& caption) {
  setText(caption);
  UpdateAccessibleName();
}

void TPanel::setHint(const QString& hint) {
  hint_ = hint;
  UpdateAccessibleName();
}

// An empty accessible name lets the label's own rule read the caption.
void TPanel::UpdateAccessibleName() {
  setAccessibleName(text().isEmpty() ? hint_ : QString());
}

QColor TPanel::Color() const {
  return palette().color(QPalette::Window);
}

void TPanel::setColor(const QColor& color) {
  SetPaletteColor(QPalette::Window, color);
}

QColor TPanel::FontColor() const {
  return palette().color(QPalette::WindowText);
}

void TPanel::setFontColor(const QColor& color) {
  SetPaletteColor(QPalette::WindowText, color);
}

// palette() is read-only, so one role is changed in a copy; the other roles keep their colours.
void TPanel::SetPaletteColor(QPalette::ColorRole role, const QColor& color) {
  QPalette p = palette();
  p.setColor(role, color);
  setPalette(p);
}

void TPanel::setBevelOuter(TBevelCut bevel) {
  bevelOuter_ = bevel;
  // A one-pixel bevel: light on the top and left edges, dark on the bottom and right.
  if (bevel == bvRaised) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
  } else {
    setFrameStyle(QFrame::NoFrame);
  }
}

void TPanel::setAlign(TAlign align) {
  align_ = align;
  Realign();
}

// The height is kept; with alNone or no parent the geometry stays as it was.
void TPanel::Realign() {
  if (align_ == alTop && parentWidget()) setGeometry(0, 0, parentWidget()->width(), height());
}

void TPanel::mousePressEvent(QMouseEvent* event) {
  click_.Press(*event);
  event->accept();
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (click_.Release(*event, rect())) CallHandler(onClick_, this);
}
