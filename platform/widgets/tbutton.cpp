#include "widgets/tbutton.h"

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setAutoDefault(false);
}

void TButton::setHint(const QString& hint) {
  hint_ = hint;
  UpdateToolTip();
}

void TButton::setShowHint(bool show) {
  showHint_ = show;
  UpdateToolTip();
}

void TButton::UpdateToolTip() {
  setToolTip(showHint_ ? hint_ : QString());
}
