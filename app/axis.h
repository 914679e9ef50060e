#pragma once

#include <QSize>
#include <QWidget>
#include <utility>

// A control's place and size set one coordinate at a time, as the window's rules set them.
inline void SetLeft(QWidget* w, int left) {
  w->move(left, w->y());
}
inline void SetTop(QWidget* w, int top) {
  w->move(w->x(), top);
}
inline void SetWidth(QWidget* w, int width) {
  w->resize(width, w->height());
}
inline void SetHeight(QWidget* w, int height) {
  w->resize(w->width(), height);
}

// One direction of the window: horizontal (left and width) or vertical (top and height).
class Axis {
 public:
  explicit constexpr Axis(bool horizontal) : horizontal_(horizontal) {}

  int Of(QSize size) const { return horizontal_ ? size.width() : size.height(); }
  int Size(const QWidget* w) const { return Of(w->size()); }
  int Place(const QWidget* w) const { return horizontal_ ? w->x() : w->y(); }
  void SetSize(QWidget* w, int size) const {
    if (horizontal_)
      SetWidth(w, size);
    else
      SetHeight(w, size);
  }
  void SetPlace(QWidget* w, int place) const {
    if (horizontal_)
      SetLeft(w, place);
    else
      SetTop(w, place);
  }
  // Centres the control in `extent` along this axis; each term is halved on its own, toward
  // zero, so the place can differ by one from halving the difference.
  void Centre(QWidget* w, int extent) const { SetPlace(w, extent / 2 - Size(w) / 2); }

 private:
  bool horizontal_;
};

inline constexpr Axis kHorizontal(true);
inline constexpr Axis kVertical(false);

// A picture scrolls along one axis and is fitted across the other: a wide one (wider than
// high) along the horizontal, any other along the vertical. Every rule that the window states
// for wide pictures holds for tall ones with the axes exchanged, so it is written once.
// Returns {along, across}.
inline std::pair<Axis, Axis> PictureAxes(int width, int height) {
  if (width > height) return {kHorizontal, kVertical};
  return {kVertical, kHorizontal};
}
