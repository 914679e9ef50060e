/*
 * Saves sliders to memory streams, loads them into fresh sliders and compares the two, and feeds
 * in streams built by hand for odd orders and bad data. A stream is a list of named, typed values
 * closed by an end mark. The values are applied in stream order, so one that depends on another
 * relies on that order or on a retry at the end. A stream has one position for reading and
 * writing, so it is rewound between the two.
 */
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/exception.h"
#include "core/formreading.h"
#include "core/tmemorystream.h"
#include "sliderfixture.h"
#include "sliderimages.h"
#include "tpropertystream.h"

namespace {

// Gives the names in stored order. SkipValue has to follow each name, because the value lies
// between it and the next one. The position ends up behind the names, so a caller that wants to
// load the stream afterwards must rewind it.
std::vector<std::string> PropertyNames(TMemoryStream& stream) {
  stream.SetPosition(0);
  TPropertyReader reader(stream);
  std::vector<std::string> names;
  std::string name;
  while (reader.ReadPropertyName(name)) {
    names.push_back(name);
    reader.SkipValue();
  }
  return names;
}

// Writing leaves the position at the end, so the stream is rewound before it is handed over for
// reading.
TMemoryStream Saved(const TSlider& slider) {
  TMemoryStream stream;
  slider.WriteProperties(stream);
  stream.SetPosition(0);
  return stream;
}

// A saved form of integer properties, in the order given, ready to be read.
TMemoryStream IntegerProperties(std::initializer_list<std::pair<const char*, int>> properties) {
  TMemoryStream stream;
  TPropertyWriter writer(stream);
  for (const auto& [name, value] : properties) writer.WriteInteger(name, value);
  // The end mark tells the reader to stop; without it the reader would look for another name
  // behind the last value.
  writer.WriteListEnd();
  stream.SetPosition(0);
  return stream;
}

using SliderProperties = SliderTest;

TEST_F(SliderProperties, DefaultsWriteOnlyWhatIsAlwaysStored) {
  TSlider* s = MakeSlider();
  TMemoryStream stream = Saved(*s);
  // The comparison covers the order as well as the names. A property that still has its default,
  // such as EdgeSize or Color, is left out.
  EXPECT_EQ(PropertyNames(stream),
            (std::vector<std::string>{"Left", "Top", "Width", "Height", "NumThumbStates", "Options",
                                      "Increment", "MinValue", "MaxValue", "Value"}));
}

// A vertical slider with its own images, a range wholly above the default one and an edge size
// that only its own ruler allows: read back, it is the same slider.
TEST_F(SliderProperties, WrittenAndReadBackGivesTheSameSlider) {
  TSlider* a = MakeSlider(60, 150);
  a->move(10, 20);
  a->setOrientation(soVertical);
  // This ruler has 14 rows against the built-in 10, and its uneven rows help a shifted or repeated
  // strip to show up in the comparison.
  QImage ruler = ImageFromRows({"..DKLo..", "..DLLo..", "..oKLo..", "..DKLo..", "..DKLo..",
                                "..DKLo..", "..DKoo..", "..DKLo..", "..DKLD..", "..DKLo..",
                                "..DoLo..", "..DKLo..", "..DKKo..", "..DDDo.."});
  // Mirroring keeps the size but moves the pixels, so the built-in image cannot pass for the saved
  // one.
  QImage thumb = LoadSliderBitmap("W95_VTB").mirrored(true, false);
  // Index 3 is the vertical ruler and index 2 the vertical thumb. The ruler has to be in place
  // before setEdgeSize, which accepts 5 only because of it.
  a->SetImage(3, &ruler);
  a->SetImage(2, &thumb);
  a->setEdgeSize(5);
  a->setOptions({soShowPoints});
  a->setIncrement(5);
  // The maximum goes first: while it is still 100, a minimum of 200 would be refused.
  a->setMaxValue(300);
  a->setMinValue(200);
  a->SetValue(250);
  a->setColor(QColor(0x20, 0x40, 0x60));
  a->setHint("250");
  a->setShowHint(true);
  a->setTabStop(false);
  ASSERT_EQ(a->EdgeSize(), 5);
  // Each image set by the user has the bit of its index: 1 << 2 plus 1 << 3 is 0x0C.
  ASSERT_EQ(Peer::UserImages(a), 0x0C);

  TMemoryStream stream = Saved(*a);
  // The images stand before EdgeSize because the saved size needs the saved ruler. MinValue stands
  // before MaxValue, so loading the minimum of 200 depends on the retry.
  EXPECT_EQ(PropertyNames(stream),
            (std::vector<std::string>{"Left", "Top", "Width", "Height", "ImageVThumb",
                                      "ImageVRuler", "EdgeSize", "NumThumbStates", "Orientation",
                                      "Options", "Increment", "MinValue", "MaxValue", "Value",
                                      "Color", "Hint", "ShowHint", "TabStop", "UserImages"}));
  stream.SetPosition(0);
  TSlider* b = MakeSlider();
  b->LoadFromStream(stream);

  EXPECT_EQ(b->geometry(), a->geometry());
  EXPECT_EQ(b->Orientation(), soVertical);
  EXPECT_EQ(b->EdgeSize(), 5);
  EXPECT_EQ(b->Options(), TSliderOptions{soShowPoints});
  EXPECT_EQ(b->Increment(), 5);
  EXPECT_EQ(b->MinValue(), 200);
  EXPECT_EQ(b->MaxValue(), 300);
  EXPECT_EQ(b->Value(), 250);
  EXPECT_EQ(b->Color(), a->Color());
  EXPECT_EQ(b->toolTip(), "250");
  EXPECT_FALSE(b->TabStop());
  EXPECT_EQ(Peer::UserImages(b), 0x0C);
  // Images 0 and 1 were not set, so for them this compares the built-in pictures.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b->Image(i), a->Image(i)) << i;
  EXPECT_EQ(Peer::Ruler(b), Peer::Ruler(a));
  EXPECT_EQ(Peer::Thumb(b)->geometry(), Peer::Thumb(a)->geometry());
  EXPECT_EQ(Peer::Thumb(b)->Bitmap(), thumb);

  TMemoryStream again = Saved(*b);
  // The sizes are compared first so that std::equal does not run past a shorter stream. Equal
  // bytes also cover what is not compared above, such as ShowHint.
  ASSERT_EQ(again.Size(), stream.Size());
  EXPECT_TRUE(std::equal(again.Data(), again.Data() + again.Size(), stream.Data()));
}

// The stretch slider's saved values, applied in the saved order to a new slider.
TEST_F(SliderProperties, SavedOrderAppliesIncrementBeforeTheRange) {
  TMemoryStream stream = IntegerProperties({{"Width", 100},
                                            {"Height", 25},
                                            {"EdgeSize", 0},
                                            {"Options", 0},
                                            {"Increment", 1},
                                            {"MinValue", -3000},
                                            {"MaxValue", 3000},
                                            {"Value", 0}});
  TSlider* s = MakeSlider();
  ChangeLog log(s);
  s->LoadFromStream(stream);
  EXPECT_EQ(s->Increment(), 1);
  EXPECT_EQ(s->MinValue(), -3000);
  EXPECT_EQ(s->MaxValue(), 3000);
  EXPECT_EQ(s->Value(), 0);
  // The track is 100 - 12 - 9 = 79 pixels and 0 lies halfway along it, at 39.5, which rounds to
  // the even 40; with the margin of 6 that gives 46.
  EXPECT_EQ(Peer::Thumb(s)->x(), 46);
  // The value is 0 before and after the load, so moving the range around it must not report a
  // change.
  EXPECT_TRUE(log.values.empty());
}

// MinValue 200 is refused while the range is still the default 0..100 and taken when retried
// at the end; the thumb follows the range it ends with.
TEST_F(SliderProperties, ThumbFollowsARetriedRange) {
  TMemoryStream stream = IntegerProperties({{"Width", 140},
                                            {"Height", 40},
                                            {"Increment", 10},
                                            {"MinValue", 200},
                                            {"MaxValue", 300},
                                            {"Value", 250}});
  TSlider* s = MakeSlider();
  s->LoadFromStream(stream);
  EXPECT_EQ(s->MinValue(), 200);
  EXPECT_EQ(s->Value(), 250);
  // The offset is (250 - 200) * 119 / 100 = 59.5, rounded to 60, plus the margin of 6. In a range
  // of 0 to 300 the same value would sit at 6 + 99 = 105, so a thumb not moved after the retry
  // would be noticed.
  EXPECT_EQ(s->ValueToPixel(250), 66);
  EXPECT_EQ(Peer::Thumb(s)->x(), 66);
}

// The saved images go into the image objects; the thumb and the layout follow in Loaded.
TEST_F(SliderProperties, LoadedAppliesTheSavedImages) {
  TSlider* a = MakeSlider(140, 40);
  // 26 columns make two frames of 13, so applying this image shows as a change in the thumb's
  // width.
  const QImage wide = LoadSliderBitmap("W95_HTB").scaled(26, 17);
  a->SetImage(0, &wide);
  TMemoryStream stream = Saved(*a);

  TSlider* b = MakeSlider(140, 40);
  {
    FormReadingScope reading;
    // Loaded is left for later, so the state between reading and finishing can be checked.
    b->ReadProperties(stream);
  }
  EXPECT_EQ(b->Image(0), wide);
  EXPECT_EQ(Peer::UserImages(b), 0x01);
  // The new image is already stored, but the thumb still has the width of a built-in frame.
  EXPECT_EQ(Peer::Thumb(b)->width(), 9);
  b->Loaded();
  EXPECT_EQ(Peer::Thumb(b)->width(), 13);
  // 128 is the width of 140 less the two margins of 6.
  EXPECT_EQ(b->TrackLength(), 128 - 13);
}

TEST_F(SliderProperties, BadStreamsRaiseErrors) {
  auto load = [this](TMemoryStream& stream) {
    // The cases below leave the position wherever their last write ended, so the rewind is done
    // here for all of them.
    stream.SetPosition(0);
    TSlider* s = MakeSlider();
    s->LoadFromStream(stream);
  };
  // Returning a text when nothing is thrown makes a missing error fail the comparison like a wrong
  // message does.
  auto message = [&](TMemoryStream& stream) -> std::string {
    try {
      load(stream);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  };
  {
    TMemoryStream stream = Saved(*MakeSlider());
    stream.SetSize(stream.Size() - 3);  // cut inside the last value
    EXPECT_EQ(message(stream), "Stream read error");
  }
  {
    TMemoryStream stream;
    TPropertyWriter writer(stream);
    // The property is spelled "Color", so this name is unknown and must be reported, not skipped.
    writer.WriteInteger("Colour", 1);
    writer.WriteListEnd();
    EXPECT_EQ(message(stream), "Property Colour does not exist");
  }
  {
    TMemoryStream stream;
    TPropertyWriter writer(stream);
    // The name is known, but the stored type is not the integer that Value needs.
    writer.WriteBoolean("Value", true);
    writer.WriteListEnd();
    EXPECT_EQ(message(stream), "Invalid property value");
  }
  {
    TMemoryStream stream;
    // Each temporary writer appends at the stream's current position, so the end mark follows the
    // value. The type is binary this time, and it is the content that is refused.
    TPropertyWriter(stream).WriteBinary("UserImages", {1, 2});
    TPropertyWriter(stream).WriteListEnd();
    EXPECT_EQ(message(stream), "Invalid property value");
  }
  {
    // An image header that claims far more pixels than the stream holds.
    TMemoryStream stream;
    TPropertyWriter(stream).WriteImage("ImageHThumb", QImage(2, 2, QImage::Format_RGB32));
    // Read with the low byte first this is 0x3FFFFFFF, a positive 32-bit number, so it is not
    // turned down merely for being negative.
    const std::uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0x3F};
    // One byte for the name's length, 11 for "ImageHThumb" and one for the type put the width at
    // offset 13, with the height 4 bytes after it. The two writes replace both in place and leave
    // the pixels as they were.
    stream.SetPosition(1 + 11 + 1);  // past the name and the type: the width
    stream.Write(huge, 4);
    stream.Write(huge, 4);
    EXPECT_EQ(message(stream), "Stream read error");
  }
}

}  // namespace
