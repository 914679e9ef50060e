#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QString>
#include <QVariant>

class TSlider;

// What assistive tools see of a slider: a slider role, the name it was first given, its value
// as a number and as a text, its range and step, and a value they may set as a key would. The
// thumb is drawn part of the slider, not a child of its own.
class TSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit TSliderAccessible(TSlider* slider);

  QString text(QAccessible::Text t) const override;
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  void* interface_cast(QAccessible::InterfaceType type) override;

  QVariant currentValue() const override;
  void setCurrentValue(const QVariant& value) override;
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override;

 private:
  TSlider* Slider() const;
};

// Lets every slider answer with the interface above; the first slider made installs it.
void InstallSliderAccessibility();

// Tells assistive tools that the slider's value has changed; nothing is sent while none listen
// (the platform's bridge is inactive then, as it is on a headless screen).
void AnnounceSliderValue(TSlider* slider);
