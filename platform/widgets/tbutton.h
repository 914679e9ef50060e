#pragma once

#include <QPushButton>
#include <QString>

// A push button whose hint (tool tip) is shown only while ShowHint is on. In captions "&&"
// shows one "&", as Qt's mnemonic rule has it.
class TButton : public QPushButton {
  Q_OBJECT

 public:
  TButton(const QString& caption, QWidget* parent);

  QString Caption() const { return text(); }

  QString Hint() const { return hint_; }
  void setHint(const QString& hint);
  bool ShowHint() const { return showHint_; }
  void setShowHint(bool show);

 private:
  void UpdateToolTip();

  QString hint_;
  bool showHint_ = false;
};
