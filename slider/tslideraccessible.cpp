/*
 * Presents the slider to Qt's accessibility layer. A factory, installed once, wraps a TSlider in
 * an interface that keeps no copy of the state but asks the slider for its value, range and step
 * at each query. A value set by a tool goes through SetValue, which in turn calls
 * AnnounceSliderValue to report the change.
 */
#include "tslideraccessible.h"

#include <QAccessible>

#include "tslider.h"

namespace {

QAccessibleInterface* SliderAccessibleFactory(const QString& className, QObject* object) {
  // Qt also asks with the names of base classes, so a subclass of TSlider is matched here too.
  if (className != QLatin1String("TSlider")) return nullptr;
  auto* slider = qobject_cast<TSlider*>(object);
  return slider ? new TSliderAccessible(slider) : nullptr;
}

}  // namespace

TSliderAccessible::TSliderAccessible(TSlider* slider)
    : QAccessibleWidget(slider, QAccessible::Slider) {}

TSlider* TSliderAccessible::Slider() const {
  return static_cast<TSlider*>(widget());
}

QString TSliderAccessible::text(QAccessible::Text t) const {
  switch (t) {
    case QAccessible::Name: {
      const QString name = QAccessibleWidget::text(t);
      return name.isEmpty() ? Slider()->Hint() : name;
    }
    case QAccessible::Value:
      return QString::number(Slider()->Value());
    default:
      return QAccessibleWidget::text(t);
  }
}

void* TSliderAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The cast matters because the result is a void pointer: the value interface is the second base,
  // and a plain this would carry the wrong address.
  if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QVariant TSliderAccessible::currentValue() const {
  return Slider()->Value();
}

void TSliderAccessible::setCurrentValue(const QVariant& value) {
  // A disabled slider ignores the request. A variant that does not convert to a number counts as
  // 0, which SetValue then clamps into the range.
  if (Slider()->isEnabled()) Slider()->SetValue(value.toInt());
}

QVariant TSliderAccessible::maximumValue() const {
  return Slider()->MaxValue();
}

QVariant TSliderAccessible::minimumValue() const {
  return Slider()->MinValue();
}

QVariant TSliderAccessible::minimumStepSize() const {
  return Slider()->Increment();
}

void InstallSliderAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(SliderAccessibleFactory);
    return true;
  }();
  (void)installed;
}

void AnnounceSliderValue(TSlider* slider) {
  QAccessibleValueChangeEvent event(slider, slider->Value());
  QAccessible::updateAccessibility(&event);
}
