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
  // The widget may have changed its size since the last share: the bar follows it.
  bar->setGeometry(0, under_->height() - kHeight, under_->width(), kHeight);
  bar->setPercent(percent);
  bar->raise();
  bar->show();
}
