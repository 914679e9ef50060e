// The saved properties: written in their fixed order, read back through the setters, and
// finished by Loaded.
#include <cstdint>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/formreading.h"
#include "tpropertystream.h"
#include "tslider.h"

namespace {
const char* const kImageProperty[4] = {"ImageHThumb", "ImageHRuler", "ImageVThumb", "ImageVRuler"};
}  // namespace

void TSlider::WriteProperties(TMemoryStream& stream) const {
  TPropertyWriter writer(stream);
  writer.WriteInteger("Left", x());
  writer.WriteInteger("Top", y());
  writer.WriteInteger("Width", width());
  writer.WriteInteger("Height", height());
  for (int i = 0; i < 4; ++i)
    if (FUserImages & (1u << i)) writer.WriteImage(kImageProperty[i], FImages[i]);
  if (edgeSize_ != kDefaultEdgeSize) writer.WriteInteger("EdgeSize", edgeSize_);
  writer.WriteInteger("NumThumbStates", NumThumbStates());
  if (orientation_ != soHorizontal) writer.WriteInteger("Orientation", orientation_);
  writer.WriteInteger("Options", options_.Byte());
  writer.WriteInteger("Increment", increment_);
  writer.WriteInteger("MinValue", minValue_);
  writer.WriteInteger("MaxValue", maxValue_);
  writer.WriteInteger("Value", value_);
  if (!isEnabled()) writer.WriteBoolean("Enabled", false);
  if (color_ != QColor(kDefaultColor))
    writer.WriteInteger("Color", static_cast<int>(color_.rgb() & 0xFFFFFF));
  if (!hint_.isEmpty()) writer.WriteString("Hint", hint_);
  if (showHint_) writer.WriteBoolean("ShowHint", true);
  if (!TabStop()) writer.WriteBoolean("TabStop", false);
  if (FUserImages != 0) writer.WriteBinary("UserImages", {FUserImages});
  writer.WriteListEnd();
}

void TSlider::ReadProperties(TMemoryStream& stream) {
  TPropertyReader reader(stream);
  ReadValues read;
  std::string name;
  while (reader.ReadPropertyName(name)) ReadProperty(reader, name, read);
  RetryRejected(read);
}

void TSlider::ReadProperty(TPropertyReader& reader, const std::string& name, ReadValues& read) {
  for (int i = 0; i < 4; ++i) {
    if (name == kImageProperty[i]) {
      FImages[i] = reader.ReadImage();  // SetImage follows in Loaded
      return;
    }
  }
  if (name == "Left") {
    move(reader.ReadInteger(), y());
  } else if (name == "Top") {
    move(x(), reader.ReadInteger());
  } else if (name == "Width" || name == "Height") {
    const int length = reader.ReadInteger();
    resize(name == "Width" ? length : width(), name == "Height" ? length : height());
  } else if (name == "EdgeSize") {
    setEdgeSize(*(read.edge = reader.ReadInteger()));
  } else if (name == "NumThumbStates") {
    setNumThumbStates(reader.ReadInteger());
  } else if (name == "Orientation") {
    const int orientation = reader.ReadInteger();
    if (orientation != soHorizontal && orientation != soVertical)
      throw Exception("Invalid property value");
    setOrientation(static_cast<TSliderOrientation>(orientation));
  } else if (name == "Options") {
    setOptions(TSliderOptions::FromByte(static_cast<std::uint8_t>(reader.ReadInteger() & 7)));
  } else if (name == "Increment") {
    setIncrement(reader.ReadInteger());
  } else if (name == "MinValue") {
    setMinValue(*(read.minValue = reader.ReadInteger()));
  } else if (name == "MaxValue") {
    setMaxValue(*(read.maxValue = reader.ReadInteger()));
  } else if (name == "Value") {
    SetValue(*(read.value = reader.ReadInteger()));
  } else if (name == "Enabled") {
    setEnabled(reader.ReadBoolean());
  } else if (name == "Color") {
    setColor(QColor::fromRgb(static_cast<QRgb>(reader.ReadInteger())));
  } else if (name == "Hint") {
    setHint(reader.ReadString());
  } else if (name == "ShowHint") {
    setShowHint(reader.ReadBoolean());
  } else if (name == "TabStop") {
    setTabStop(reader.ReadBoolean());
  } else if (name == "UserImages") {
    const std::vector<std::uint8_t> data = reader.ReadBinary();
    if (data.size() != 1) throw Exception("Invalid property value");
    FUserImages = data[0];
  } else {
    throw Exception("Property " + name + " does not exist");
  }
}

// A guard can reject a saved value only because of the order the values arrive in (a range
// wholly above the default one, an edge size checked against the other orientation's
// ruler). The values came from a working slider, so they are tried once more now that all
// are in, and a valid range or edge size that a guard still refuses is stored as saved.
void TSlider::RetryRejected(const ReadValues& read) {
  bool relayout = false;
  if (read.edge && *read.edge != edgeSize_) {
    setEdgeSize(*read.edge);
    if (*read.edge != edgeSize_) {
      edgeSize_ = *read.edge;
      relayout = true;
    }
  }
  const int wantedMin = read.minValue.value_or(minValue_);
  const int wantedMax = read.maxValue.value_or(maxValue_);
  if (wantedMin != minValue_ || wantedMax != maxValue_) {
    setMinValue(wantedMin);
    setMaxValue(wantedMax);
    setMinValue(wantedMin);
    if ((wantedMin != minValue_ || wantedMax != maxValue_) &&
        static_cast<std::int64_t>(wantedMax) - wantedMin >= 1) {
      minValue_ = wantedMin;
      maxValue_ = wantedMax;
      update();
    }
  }
  if (relayout) Relayout();
  // Also when Value already holds the saved number: the thumb was placed for the range in
  // force when Value was read, which a retried bound has changed since.
  if (read.value) SetValue(*read.value);
}

void TSlider::Loaded() {
  for (int i = 0; i < 4; ++i)
    if (FUserImages & (1u << i)) SetImage(i, &FImages[i]);
  // A size read with the saved properties waited for this layout.
  if (size() != layoutSize_) Relayout();
}

void TSlider::LoadFromStream(TMemoryStream& stream) {
  {
    FormReadingScope reading;
    ReadProperties(stream);
  }
  Loaded();
}
