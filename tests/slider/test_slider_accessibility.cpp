/*
 * Reads and drives a slider through the accessibility interface that Qt returns for it, as a
 * screen reader would. What the interface reports is compared with the slider's own state after
 * changes made from either side, including range changes, clamping and the disabled state.
 */
#include <gtest/gtest.h>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <vector>

#include "sliderfixture.h"

namespace {

class SliderAccessibility : public SliderTest {
 protected:
  // Uses EXPECT because ASSERT cannot return from a function with a result; callers must therefore
  // assert both pointers again before using them. Qt keeps the interface, so the caller must not
  // delete it.
  static QAccessibleInterface* Interface(TSlider* slider) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(slider);
    EXPECT_NE(iface, nullptr);
    EXPECT_NE(iface ? iface->valueInterface() : nullptr, nullptr);
    return iface;
  }
};

// The window's speed slider: its change handler writes the value into the hint, and the slider
// keeps its first hint as its name.
TEST_F(SliderAccessibility, NameValueAndRangeReadBack) {
  TSlider* s = MakeWindowSlider(310, 25, -100, 100, 0);
  s->setHint("Speed");
  s->setOnChange([s](QObject*) { s->setHint(QString::number(s->Value())); });
  QAccessibleInterface* iface = Interface(s);
  ASSERT_TRUE(iface && iface->valueInterface());
  QAccessibleValueInterface* value = iface->valueInterface();
  EXPECT_EQ(iface->role(), QAccessible::Slider);
  EXPECT_EQ(iface->childCount(), 0) << "the thumb is part of the slider";
  EXPECT_EQ(iface->text(QAccessible::Name), "Speed");
  EXPECT_EQ(value->currentValue().toInt(), 0);
  EXPECT_EQ(value->minimumValue().toInt(), -100);
  EXPECT_EQ(value->maximumValue().toInt(), 100);
  EXPECT_EQ(value->minimumStepSize().toInt(), 1);

  // The change handler replaces the hint with "-7", so a name read from the current hint would now
  // be wrong.
  s->SetValue(-7);
  EXPECT_EQ(s->Hint(), "-7");
  EXPECT_EQ(iface->text(QAccessible::Name), "Speed");
  EXPECT_EQ(iface->text(QAccessible::Value), "-7");
  EXPECT_EQ(value->currentValue().toInt(), -7);

  s->setMaxValue(3000);  // the panorama sets the stretch slider's range from the picture
  s->setMinValue(-3000);
  // The interface was fetched before the range changed, so it has to read the slider live.
  EXPECT_EQ(value->minimumValue().toInt(), -3000);
  EXPECT_EQ(value->maximumValue().toInt(), 3000);
}

TEST_F(SliderAccessibility, ToolsSetTheValueAsAKeyWould) {
  TSlider* s = MakeWindowSlider(86, 25, 1, 3000, 2000);
  ChangeLog log(s);
  QAccessibleInterface* iface = Interface(s);
  ASSERT_TRUE(iface && iface->valueInterface());
  iface->valueInterface()->setCurrentValue(1500);
  iface->valueInterface()->setCurrentValue(-4);  // clamped
  // The starting 2000 was set before the log was attached. The second entry is 1, the minimum,
  // because -4 lies below the range.
  EXPECT_EQ(log.values, (std::vector<int>{1500, 1}));
  s->setEnabled(false);
  iface->valueInterface()->setCurrentValue(700);
  EXPECT_EQ(s->Value(), 1) << "a disabled slider takes no value";
}

}  // namespace
