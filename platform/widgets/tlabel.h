#pragma once

#include <QLabel>
#include <QString>

// A one-line text on its parent's colour. The caption is written with "&&" for a shown "&"
// (no label has an accelerator); Caption returns it as written.
class TLabel : public QLabel {
  Q_OBJECT

 public:
  TLabel(const QString& caption, QWidget* parent);

  QString Caption() const { return caption_; }
  void setCaption(const QString& caption);

 private:
  QString caption_;
};
