// The menu bar's window commands: full screen, the collapsible bar, help, quit, black and white.
#include <QScreen>
#include <QWindow>

#include "axis.h"
#include "korvitaunit.h"
#include "widgets/windowmanager.h"

using namespace korvitaUnit;

void TMainForm::ButtonfullscreenClick(QObject*) {
  if (borderStyle_ == bsSizeable) {
    borderStyle_ = bsNone;
    pendingOuter_.reset();
    centrePending_ = false;
    if (const QScreen* s = screen()) fullScreenTarget_ = s->geometry();
    // Never a geometry of our own after this: Qt would take it as leaving full screen again.
    setWindowState(Qt::WindowFullScreen);
    if (fullScreenTarget_ && !WindowManagerGivesFullScreen(*this))
      windowHandle()->setGeometry(*fullScreenTarget_);
    // The window system answers when it has covered the screen, maybe only later: the window
    // counts as full screen at once and is laid out for the screen now, so that the check
    // below sees the full-screen size.
    FollowWindowSystem();
    if (PictureScrolls()) {
      ScrollSpeed = slidespeed->Value();
    } else {
      ScrollSpeed = 0;
      slidespeed->SetValue(0);
    }
  } else {
    fullScreenTarget_.reset();
    // The state first: a size set while Qt still counts the window as full screen would end
    // full screen on Qt's side only, and the window system would never hear of it.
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
