#pragma once

#include <QLabel>
#include <QPalette>
#include <QString>
#include <utility>

#include "widgets/clicktracker.h"
#include "widgets/tnotifyevent.h"

enum TBevelCut { bvNone, bvRaised };
enum TAlign { alNone, alTop };

// A panel: a coloured rectangle with an optional raised bevel and a caption centred in it.
// It takes every mouse click made on it (and on the passive labels it holds), so a click on
// a panel without an OnClick handler does nothing instead of reaching the window behind.
class TPanel : public QLabel {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent);

  QString Caption() const { return text(); }
  void setCaption(const QString& caption);

  // Never shown as a tool tip; while the caption is empty it names the panel for assistive
  // tools, which otherwise read the caption.
  QString Hint() const { return hint_; }
  void setHint(const QString& hint);

  QColor Color() const;
  void setColor(const QColor& color);

  // The caption's colour; labels on the panel inherit it.
  QColor FontColor() const;
  void setFontColor(const QColor& color);

  TBevelCut BevelOuter() const { return bevelOuter_; }
  void setBevelOuter(TBevelCut bevel);

  // alTop keeps the panel at the parent's top left corner, as wide as the parent's client
  // area; the parent calls Realign when its size changes.
  TAlign Align() const { return align_; }
  void setAlign(TAlign align);
  void Realign();

  // Called with this panel as sender, only when set.
  const TNotifyEvent& OnClick() const { return onClick_; }
  void setOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetPaletteColor(QPalette::ColorRole role, const QColor& color);
  void UpdateAccessibleName();

  TBevelCut bevelOuter_ = bvRaised;
  TAlign align_ = alNone;
  QString hint_;
  ClickTracker click_;
  TNotifyEvent onClick_;
};
