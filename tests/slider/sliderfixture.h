#pragma once

#include <gtest/gtest.h>
#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

#include "slidertestpeer.h"
#include "tslider.h"
#include "tsliderthumb.h"

// A shown form holding sliders: a child of a visible widget gets its resize events at once,
// as the main window's sliders do.
class SliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<QWidget>();
    form_->resize(420, 320);
    form_->show();
  }

  TSlider* MakeSlider(int width = 140, int height = 40) {
    auto* slider = new TSlider(form_.get());
    slider->setGeometry(4, 4, width, height);
    slider->show();
    return slider;
  }

  // Configured as the main window's sliders are: EdgeSize 0, Options empty, Increment 1,
  // black, then the range and the value in the saved order.
  TSlider* MakeWindowSlider(int width, int height, int minValue, int maxValue, int value = 0) {
    TSlider* slider = MakeSlider(width, height);
    slider->setEdgeSize(0);
    slider->setNumThumbStates(2);
    slider->setOptions({});
    slider->setIncrement(1);
    slider->setMinValue(minValue);
    slider->setMaxValue(maxValue);
    slider->SetValue(value);
    slider->setColor(Qt::black);
    return slider;
  }

  std::unique_ptr<QWidget> form_;
};

// Counts the OnChange calls of a slider and remembers the values seen.
struct ChangeLog {
  explicit ChangeLog(TSlider* slider) {
    slider->setOnChange([this, slider](QObject* sender) {
      EXPECT_EQ(sender, slider);
      values.push_back(slider->Value());
    });
  }
  std::vector<int> values;
};

inline QImage Grab(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
