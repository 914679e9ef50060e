/*
 * Asks Qt's accessibility layer for what a screen reader would be told about the window's
 * controls. The test sweeps the controls by type twice, before and after a load, then compares a
 * table of exact names and reads the speed slider's value interface. The lookup helper turns a
 * missing interface into an empty name, so both faults show up as the same failure.
 */
#include <QAccessible>
#include <QAccessibleValueInterface>

#include "windowfixture.h"

namespace {

QString Name(QWidget* widget) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  return iface ? iface->text(QAccessible::Name) : QString();
}

struct Named {
  const char* control;
  QWidget* widget;
  const char* name;
};

// Every button, slider and panel of the window, hidden ones included, keeps a name through a
// load, which clears the picture area's caption, and through the change handlers, which turn
// the sliders' hints into their values.
TEST_F(WindowTest, EveryButtonSliderAndPanelHasAnAccessibleName) {
  TMainForm& f = *form;
  const auto expectAllNamed = [&f](const char* when) {
    // findChildren searches the whole tree and returns hidden widgets too. The check for an empty
    // list is needed because the loop below would otherwise pass without looking at anything.
    std::vector<QWidget*> controls;
    for (QWidget* w : f.findChildren<TButton*>()) controls.push_back(w);
    for (QWidget* w : f.findChildren<TSlider*>()) controls.push_back(w);
    for (QWidget* w : f.findChildren<TPanel*>()) controls.push_back(w);
    ASSERT_FALSE(controls.empty());
    for (QWidget* w : controls)
      EXPECT_FALSE(Name(w).isEmpty()) << when << ": a " << w->metaObject()->className() << " at "
                                      << w->x() << "," << w->y() << " has no name";
  };
  expectAllNamed("at start");

  const QString picture = Jpeg("wide.jpg", 3000, 100);
  LoadByDialog(picture);
  f.TimermoveTimer(f.Timermove);
  f.slidespeed->SetValue(-4);
  f.SlideAngle->SetValue(1500);
  // These two lines prove the conditions for the second sweep: the hint is now a number and the
  // caption is gone, so neither can supply the expected names.
  ASSERT_EQ(f.slidespeed->Hint(), "-4");
  ASSERT_TRUE(f.Panelbild->Caption().isEmpty());
  expectAllNamed("after a load");

  const Named names[] = {
      {"Buttoncolor", f.Buttoncolor, "B&W / Color"},
      {"Buttonmenu", f.Buttonmenu, "Menu (On/Off)"},
      {"Buttonclosehelp", f.Buttonclosehelp, "Close"},
      {"slidespeed", f.slidespeed, "Speed"},
      {"SlideAngle", f.SlideAngle, "Angle"},
      {"SlideStretch", f.SlideStretch, "Stretch"},
      {"Panel1", f.Panel1, "Menu"},
      {"Panel2", f.Panel2, "Credits"},
      {"Panel3", f.Panel3, "Speed"},
      {"Panelbild", f.Panelbild, "Picture"},
  };
  for (const Named& n : names) EXPECT_EQ(Name(n.widget), n.name) << n.control;

  QAccessibleValueInterface* speed =
      QAccessible::queryAccessibleInterface(f.slidespeed)->valueInterface();
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->currentValue().toInt(), -4);
  EXPECT_EQ(speed->minimumValue().toInt(), -100);
  EXPECT_EQ(speed->maximumValue().toInt(), 100);
}

}  // namespace
