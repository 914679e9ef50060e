/*
 * Queries panels and buttons through the interface Qt offers to assistive tools and checks which
 * of caption and hint becomes the accessible name or description. The properties change between
 * queries, so the panel's answer must follow its current caption and hint.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QString>
#include <QWidget>

#include "widgets/tbutton.h"
#include "widgets/tpanel.h"

namespace {

QString Text(QWidget* widget, QAccessible::Text kind) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  // A widget without an interface yields a text no test expects, so the comparison fails readably
  // instead of dereferencing null.
  return iface ? iface->text(kind) : QStringLiteral("<no interface>");
}

// The picture area: a caption that a load clears, and a hint that names the panel then.
TEST(PanelAccessibleName, IsTheCaptionWhileThereIsOneElseTheHint) {
  QWidget form;
  TPanel panel(&form);
  panel.setCaption("Click and load");
  EXPECT_EQ(Text(&panel, QAccessible::Name), "Click and load");
  panel.setHint("Picture");
  EXPECT_EQ(Text(&panel, QAccessible::Name), "Click and load");
  panel.setCaption(QString());
  EXPECT_EQ(Text(&panel, QAccessible::Name), "Picture");
  panel.setCaption("Speed");
  EXPECT_EQ(Text(&panel, QAccessible::Name), "Speed");
  EXPECT_TRUE(panel.toolTip().isEmpty()) << "a panel's hint is never shown";
}

TEST(ButtonAccessibleText, TheCaptionNamesItAndTheHintDescribesIt) {
  QWidget form;
  // The doubled ampersand stands for a literal one, so the name holds a single "&".
  TButton button("B&&W / Color", &form);
  button.setHint("Menu On/Off");
  button.setShowHint(false);
  EXPECT_EQ(Text(&button, QAccessible::Name), "B&W / Color");
  EXPECT_EQ(Text(&button, QAccessible::Description), "Menu On/Off");
  EXPECT_TRUE(button.toolTip().isEmpty());
}

}  // namespace
