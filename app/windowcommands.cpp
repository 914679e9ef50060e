// The menu bar's window commands: full screen, the collapsible bar, help, quit, black and white.
#include <QScreen>

#include "axis.h"
#include "korvitaunit.h"

using namespace korvitaUnit;

void TMainForm::ButtonfullscreenClick(QObject*) {
  if (borderStyle_ == bsSizeable) {
    borderStyle_ = bsNone;
    pendingOuter_.reset();
    centrePending_ = false;
    setWindowState(Qt::WindowFullScreen);
    // Take the screen's size at once, so that the resize handler runs before the speed check.
    if (const QScreen* s = screen()) setGeometry(s->geometry());
    if (PictureScrolls()) {
      ScrollSpeed = slidespeed->Value();
    } else {
      ScrollSpeed = 0;
      slidespeed->SetValue(0);
    }
  } else {
    setWindowState(Qt::WindowNoState);
    borderStyle_ = bsSizeable;
    SetOuterSize(1024, 768);
    centrePending_ = true;
    CentreOnScreen();
    FormResize(this);
    // Qt keeps a window's drop registration across these changes: nothing to renew.
  }
}

void TMainForm::ButtonmenuClick(QObject*) {
  if (Panel1->width() > 50) {
    Panel1->setAlign(alNone);
    SetWidth(Panel1, 13);
    SetHeight(Panel1, 20);
    Buttonmenu->setShowHint(true);
  } else {
    Panel1->setAlign(alTop);
    SetWidth(Panel1, 1024);
    SetHeight(Panel1, 27);
    Panel1->Realign();
    Buttonmenu->setShowHint(false);
  }
}

void TMainForm::ButtonhelpClick(QObject*) {
  Panelhelp->setVisible(Panelhelp->isHidden());
}

void TMainForm::ButtonclosehelpClick(QObject*) {
  Panelhelp->setVisible(false);
}

void TMainForm::ButtonquitClick(QObject*) {
  close();
}

void TMainForm::ButtoncolorClick(QObject*) {
  if (img1->GrayScale()) {
    img1->setGrayScale(false);
    img2->setGrayScale(false);
  } else {
    img1->setGrayScale(true);
    img2->setGrayScale(true);
    ButtonPano->setEnabled(false);
  }
}
