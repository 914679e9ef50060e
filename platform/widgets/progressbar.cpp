#include "widgets/progressbar.h"

#include <QPainter>
#include <algorithm>

namespace {

class Bar : public QWidget {
 public:
  explicit Bar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("progressBar"));
    // Clicks go to the picture below, as if the bar were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  int Percent() const { return percent_; }
  void setPercent(int percent) {
    percent_ = std::clamp(percent, 0, 100);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int done = width() * percent_ / 100;
    painter.fillRect(QRect(done, 0, width() - done, height()), QColor(0, 0, 0, 160));
    painter.fillRect(QRect(0, 0, done, height()), QColor(48, 140, 198));
  }

 private:
  int percent_ = 0;
};

}  // namespace

ProgressBar::~ProgressBar() {
  delete bar_.data();
}

void ProgressBar::Show(int percent) {
  if (!under_) return;
  if (!bar_) bar_ = new Bar(under_);
  auto* bar = static_cast<Bar*>(bar_.data());
  // Along the bottom of what shows of the widget: its parents (the window) may cut it off.
  // Taken anew each time, as the widget or the window may have changed size meanwhile.
  QRect shown = under_->rect();
  for (QWidget* p = under_->parentWidget(); p; p = p->parentWidget())
    shown &= QRect(under_->mapFrom(p, QPoint(0, 0)), p->size());
  bar->setGeometry(shown.left(), shown.bottom() + 1 - kHeight, shown.width(), kHeight);
  bar->setPercent(percent);
  bar->raise();
  bar->show();
}
