#include "widgets/tlabel.h"

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Opaque like its parent, so a panel caption behind the label is covered.
  setAutoFillBackground(true);
  setCaption(caption);
}

void TLabel::setCaption(const QString& caption) {
  caption_ = caption;
  QString shown = caption;
  shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
  setText(shown);
}
