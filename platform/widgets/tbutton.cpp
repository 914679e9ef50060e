#include "widgets/tbutton.h"

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setAutoDefault(false);
}

void TButton::setHint(const QString& hint) {
  hint_ = hint;
  // Assistive tools name a button by its caption and describe it by its hint, shown or not.
  setAccessibleDescription(hint);
  UpdateToolTip();
}

void TButton::setShowHint(bool show) {
  showHint_ = show;
  UpdateToolTip();
}

void TButton::UpdateToolTip() {
  setToolTip(showHint_ ? hint_ : QString());
}
