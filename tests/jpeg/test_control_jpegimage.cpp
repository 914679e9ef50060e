/*
 * Drives a TJPEGImage through its setters and compares the bitmap it shows with the BMP that
 * JPEGToBMP writes for the same bytes and options. The fixture puts generated JPEGs in a temporary
 * directory and counts progress calls, which serve as evidence that a decode ran. Setting a file
 * name goes through three stages, storing the name, reading the bytes and decoding them, and the
 * failure tests pin down which of these results survive when a later stage fails. Handlers are
 * hooked after a first load wherever that load's own calls must not be counted.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/formreading.h"
#include "ejpegexception.h"
#include "jpegfixtures.h"
#include "jpegtobmp.h"
#include "picturefile.h"
#include "tcustomjpegimage.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The expected picture: a separate run of the pipeline, with no progress handler. A failed run
// throws, so it ends the calling test instead of giving an empty BMP to compare.
Bytes BmpOf(const Bytes& jpeg, const JPEGDecodeOptions& options) {
  TMemoryStream in, out;
  in.Write(jpeg.data(), jpeg.size());
  // The run reads from the current position, so the stream is rewound after being filled.
  in.SetPosition(0);
  JPEGToBMP(in, out, options, 10, nullptr);
  return Bytes(out.Data(), out.Data() + out.Size());
}

// Little-endian: 0x36 0x04 0 0 gives 0x36 + 0x400 = 1078. The top byte is widened to unsigned
// first, because shifting a value of 128 or more by 24 would reach the sign bit of an int. The
// caller keeps `at + 3` within the vector.
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The control shows exactly the rows of this BMP, top row first.
void ExpectPictureIs(const TJPEGImage& control, const Bytes& bmp) {
  // A failed ASSERT leaves only this helper; the calling test carries on with its next statement.
  const TBitmap* bitmap = control.Picture()->Graphic();
  ASSERT_NE(bitmap, nullptr);
  // BMP header offsets: 10 is the start of the pixel data, 18 the width, 22 the height and 28 the
  // bits per pixel. A positive height means the rows are stored bottom first.
  const int width = static_cast<int>(U32(bmp, 18)), height = static_cast<int>(U32(bmp, 22));
  // The field is 16 bits wide, but its low byte is enough for 8 and 24.
  const int bits = bmp[28];
  ASSERT_EQ(bitmap->Width(), width);
  ASSERT_EQ(bitmap->Height(), height);
  ASSERT_EQ(bitmap->PixelFormat(), bits == 8 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
  // Used as the stride of both sides, so it has to include the BMP's padding to a multiple of
  // four: a 24-bit row 3 pixels wide takes 12 bytes, not 9.
  const std::size_t rowBytes = bitmap->RowBytes();
  const std::uint8_t* rows = bmp.data() + U32(bmp, 10);
  // With 100 rows, y = 0 is compared with stored row 99 and y = 99 with stored row 0.
  for (int y = 0; y < height; ++y)
    ASSERT_EQ(std::memcmp(bitmap->ScanLine(y), rows + (height - 1 - y) * rowBytes, rowBytes), 0)
        << "row " << y;
  if (bits == 8) {
    // The table follows the 14-byte and 40-byte headers, at 54, and has 256 entries of 4 bytes.
    // Comparing raw memory requires the palette to keep the file's entry layout: blue, green, red,
    // zero.
    const TPalette palette = bitmap->Palette();
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(std::memcmp(palette.data(), bmp.data() + 54, 1024), 0);
  }
}

// The cursor shown over every window in place of each widget's own, if any.
std::optional<Qt::CursorShape> OverrideCursor() {
  // Qt returns null when no override is set, which is kept apart here from an override with the
  // arrow shape.
  const QCursor* cursor = QGuiApplication::overrideCursor();
  if (!cursor) return std::nullopt;
  return cursor->shape();
}

// A copy, so it can be compared as a whole with a file's bytes.
Bytes HeldBytes(const TJPEGImage& control) {
  const TMemoryStream& data = control.FileData();
  return Bytes(data.Data(), data.Data() + data.Size());
}

class JPEGImageControl : public ::testing::Test {
 protected:
  // A picture 100 rows high announces every per cent, so ProgressStep 10 gives ten calls.
  std::string Write(const std::string& name, int width = 40, int height = 100) {
    JpegFixture fixture;
    fixture.width = width;
    fixture.height = height;
    // Writing a name a second time replaces the file, which the test of the held bytes relies on.
    const Bytes bytes = MakeJpeg(fixture);
    WriteBytes(dir_ / name, bytes);
    return (dir_ / name).string();
  }

  // Replaces the control's current handler and leaves the count as it is; a test that needs a
  // fresh count resets progress_ itself.
  void CountProgress() {
    control_.setOnProgress([this](QObject* sender) {
      EXPECT_EQ(sender, &control_);
      ++progress_;
    });
  }

  // Declared before the control, so the directory is destroyed after it. GoogleTest builds a new
  // fixture for each test, so the count starts at 0 and no options carry over.
  TempDir dir_;
  TJPEGImage control_;
  int progress_ = 0;
};

// Other tests compare an untouched control with a default JPEGDecodeOptions, so a default changed
// on one side only breaks them as well.
TEST_F(JPEGImageControl, StartsEmptyWithItsDefaults) {
  EXPECT_FALSE(control_.Picture()->HasGraphic());
  EXPECT_EQ(control_.FileName(), "");
  EXPECT_EQ(control_.FileData().Size(), 0u);
  EXPECT_EQ(control_.NumOfColors(), TNumOfColors::_256);
  EXPECT_EQ(control_.DCTMethod(), TDCTMethod::Integ);
  EXPECT_EQ(control_.Dither(), TDither::FS);
  EXPECT_FALSE(control_.FastProcessing());
  EXPECT_FALSE(control_.GrayScale());
  EXPECT_FALSE(control_.NoSmooth());
  EXPECT_FALSE(control_.OnePass());
  EXPECT_EQ(control_.ProgressStep(), 10);
  EXPECT_EQ(control_.Quality(), 75);
  EXPECT_FALSE(control_.Progressive());
  EXPECT_FALSE(control_.OnProgress());
  EXPECT_EQ(control_.size(), QSize(105, 105));
  EXPECT_FALSE(control_.AutoSize());
  EXPECT_FALSE(control_.Stretch());
}

TEST_F(JPEGImageControl, FileNameDecodesWithProgressBeforeThePictureChanges) {
  const std::string name = Write("a.jpg");
  control_.setOnProgress([this](QObject* sender) {
    EXPECT_EQ(sender, &control_);
    EXPECT_FALSE(control_.Picture()->HasGraphic()) << "progress comes before the picture";
    ++progress_;
  });
  control_.setFileName(name);
  EXPECT_EQ(progress_, 10);
  EXPECT_EQ(control_.FileName(), name);
  EXPECT_EQ(HeldBytes(control_), ReadBytes(name));
  ExpectPictureIs(control_, BmpOf(ReadBytes(name), {}));
}

// A handler may replace or clear itself while it runs, as a method pointer could be.
TEST_F(JPEGImageControl, ProgressHandlerMayUnhookItself) {
  const std::string name = Write("a.jpg");
  std::vector<std::string> seen;
  const std::string tag(64, 't');  // too big to be kept inside the handler object
  control_.setOnProgress([this, &seen, tag](QObject*) {
    // Assigning here may destroy the function object that is running unless the caller keeps it
    // alive; the next line then reads the captured `tag` and `seen` to show that they still exist.
    control_.setOnProgress(nullptr);
    seen.push_back(tag);
  });
  control_.setFileName(name);
  // One entry, not ten: the remaining steps of the same decode find no handler.
  EXPECT_EQ(seen, std::vector<std::string>{tag});
}

TEST_F(JPEGImageControl, EveryDecodeOptionDecodesAgainWithItsValue) {
  const std::string name = Write("a.jpg");
  control_.setFileName(name);
  CountProgress();
  const Bytes jpeg = ReadBytes(name);

  // Collects the options step by step, as the control does, so each comparison covers the new
  // option together with those set before it.
  JPEGDecodeOptions expected;
  struct Step {
    const char* what;
    std::function<void()> set;
    std::function<void(JPEGDecodeOptions&)> apply;
  };
  // The order matters. The first step sets the value already held and still expects a decode.
  // Dithering and the one-pass choice affect only quantised output in libjpeg, so they come after
  // the switch to 16 colours.
  const std::vector<Step> steps = {
      {"GrayScale unchanged", [&] { control_.setGrayScale(false); }, [](auto&) {}},
      {"TrueColor", [&] { control_.setNumOfColors(TNumOfColors::TrueColor); },
       [](auto& o) { o.NumOfColors = TNumOfColors::TrueColor; }},
      {"FloatingPoint", [&] { control_.setDCTMethod(TDCTMethod::FloatingPoint); },
       [](auto& o) { o.DCTMethod = TDCTMethod::FloatingPoint; }},
      {"NoSmooth", [&] { control_.setNoSmooth(true); }, [](auto& o) { o.NoSmooth = true; }},
      {"16 colours", [&] { control_.setNumOfColors(TNumOfColors::_16); },
       [](auto& o) { o.NumOfColors = TNumOfColors::_16; }},
      {"Ordered", [&] { control_.setDither(TDither::Ordered); },
       [](auto& o) { o.Dither = TDither::Ordered; }},
      {"OnePass", [&] { control_.setOnePass(true); }, [](auto& o) { o.OnePass = true; }},
      {"FastProcessing", [&] { control_.setFastProcessing(true); },
       [](auto& o) { o.FastProcessing = true; }},
      {"GrayScale", [&] { control_.setGrayScale(true); }, [](auto& o) { o.GrayScale = true; }},
  };
  for (const Step& step : steps) {
    // Reset for each step, so 10 means exactly one decode: none would leave 0, and two would give
    // 20.
    progress_ = 0;
    step.set();
    step.apply(expected);
    EXPECT_EQ(progress_, 10) << step.what;
    ExpectPictureIs(control_, BmpOf(jpeg, expected));
  }
  EXPECT_EQ(control_.NumOfColors(), TNumOfColors::_16);
  EXPECT_EQ(control_.DCTMethod(), TDCTMethod::FloatingPoint);
  EXPECT_EQ(control_.Dither(), TDither::Ordered);
  EXPECT_TRUE(control_.FastProcessing() && control_.GrayScale() && control_.NoSmooth() &&
              control_.OnePass());
}

TEST_F(JPEGImageControl, OptionOnAControlWithoutFileEmptiesItsPicture) {
  TJPEGImage source;
  source.setFileName(Write("a.jpg"));
  // Gives the control a picture without any file bytes, so the option set below has nothing to
  // decode from.
  control_.setPicture(*source.Picture());  // as the carousel copies img1's picture into img2
  ASSERT_TRUE(control_.Picture()->HasGraphic());
  control_.setGrayScale(true);
  EXPECT_FALSE(control_.Picture()->HasGraphic());
}

TEST_F(JPEGImageControl, LaterDecodesUseTheHeldBytesNotTheDisk) {
  const std::string name = Write("a.jpg", 40, 30);
  const Bytes original = ReadBytes(name);
  control_.setFileName(name);

  // The new size differs too, so a control that read the disk again would already fail on the
  // width.
  Write("a.jpg", 20, 10);  // changed on disk
  control_.setGrayScale(true);
  JPEGDecodeOptions gray;
  gray.GrayScale = true;
  ExpectPictureIs(control_, BmpOf(original, gray));

  std::filesystem::remove(name);  // gone from disk
  control_.setGrayScale(false);
  ExpectPictureIs(control_, BmpOf(original, {}));
}

TEST_F(JPEGImageControl, ZeroByteFileEmptiesThePictureAndKeepsTheSize) {
  control_.setAutoSize(true);
  control_.setFileName(Write("a.jpg", 40, 30));
  WriteBytes(dir_ / "empty.jpg", {});
  // JPEGToBMP itself rejects empty input with a premature-end error, so the control has to treat
  // an empty file as a case of its own.
  EXPECT_NO_THROW(control_.setFileName((dir_ / "empty.jpg").string()));
  EXPECT_FALSE(control_.Picture()->HasGraphic());
  EXPECT_EQ(control_.FileData().Size(), 0u);
  // Still the size AutoSize took from the first file; an empty picture does not shrink the
  // control.
  EXPECT_EQ(control_.size(), QSize(40, 30));
}

TEST_F(JPEGImageControl, StoreOnlySettersNeverDecode) {
  control_.setFileName(Write("a.jpg"));
  CountProgress();
  const TBitmap* bitmap = control_.Picture()->Graphic();
  // Kept for its address: a decode that refilled the same TBitmap could leave the graphic pointer
  // equal, so the row pointer is compared as well.
  const std::uint8_t* pixels = bitmap->ScanLine(0);

  int laterProgress = 0;
  control_.setProgressStep(5);
  control_.setQuality(10);
  control_.setProgressive(true);
  // From here on the counting handler is gone, so progress_ covers the three setters above and
  // laterProgress covers this one.
  control_.setOnProgress([&](QObject*) { ++laterProgress; });
  EXPECT_EQ(progress_, 0);
  EXPECT_EQ(laterProgress, 0);
  EXPECT_EQ(control_.Picture()->Graphic(), bitmap);
  EXPECT_EQ(bitmap->ScanLine(0), pixels) << "the pixels were not replaced";
  EXPECT_EQ(control_.Quality(), 10);
  EXPECT_TRUE(control_.Progressive());

  control_.setDither(TDither::None);  // the next decode uses the new step: 5, 10, ..., 100
  EXPECT_EQ(laterProgress, 20);
}

TEST_F(JPEGImageControl, MissingFileKeepsBytesAndPictureButStoresTheName) {
  const std::string name = Write("a.jpg", 40, 30);
  control_.setFileName(name);
  CountProgress();
  const std::string missing = (dir_ / "missing.jpg").string();
  try {
    control_.setFileName(missing);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
  }
  // The name is stored before the file is opened, so it no longer matches the bytes and picture,
  // which still come from the earlier file.
  EXPECT_EQ(control_.FileName(), missing);
  EXPECT_EQ(HeldBytes(control_), ReadBytes(name));
  EXPECT_EQ(progress_, 0);
  ExpectPictureIs(control_, BmpOf(ReadBytes(name), {}));
}

// A JPEG's decoder stops at its end-of-image marker: trailing bytes decode as the picture alone,
// and are held all the same, in an allocation of the file's size. Past the limit nothing is read
// (the file is sparse: a small JPEG and then zeros), and the control keeps what it had.
TEST_F(JPEGImageControl, FileSizeDecidesBeforeReadingAndTheBytesTakeOneAllocation) {
  const std::string good = Write("a.jpg", 40, 30);
  const Bytes jpeg = ReadBytes(good);
  const std::string padded = (dir_ / "padded.jpg").string();
  WriteBytes(padded, jpeg);
  // Growing the file appends 3 MiB of zeros after the end-of-image marker.
  std::filesystem::resize_file(padded, jpeg.size() + (std::size_t{3} << 20));
  control_.setFileName(padded);
  EXPECT_EQ(HeldBytes(control_), ReadBytes(padded));
  // Equal capacity and size show a buffer reserved to fit the file, with no room left over from
  // growing in steps.
  EXPECT_EQ(control_.FileData().Capacity(), control_.FileData().Size());
  ExpectPictureIs(control_, BmpOf(jpeg, {}));

  control_.setFileName(good);
  CountProgress();
  const std::string huge = (dir_ / "huge.jpg").string();
  WriteBytes(huge, jpeg);
  // One byte over is the smallest size that is refused.
  std::filesystem::resize_file(huge, kMaxPictureFileBytes + 1);
  try {
    control_.setFileName(huge);
    FAIL();
  } catch (const EFOpenError& e) {
    // The limit is written out, 1536 * 1048576 = 1610612736, so a change to kMaxPictureFileBytes
    // has to be made in this text too.
    EXPECT_EQ(std::string(e.what()),
              "File too large to be a picture: " + std::to_string(kMaxPictureFileBytes + 1) +
                  " bytes (the limit is 1610612736)");
  }
  EXPECT_EQ(control_.FileName(), huge);
  EXPECT_EQ(HeldBytes(control_), jpeg);
  EXPECT_EQ(progress_, 0);
  ExpectPictureIs(control_, BmpOf(jpeg, {}));
}

TEST_F(JPEGImageControl, FileThatIsNoJPEGFailsNowAndOnEveryLaterDecode) {
  const std::string good = Write("a.jpg", 40, 30);
  control_.setFileName(good);
  const Bytes text = {'h', 'e', 'l', 'l', 'o', '\n'};
  WriteBytes(dir_ / "notes.jpg", text);
  const std::string bad = (dir_ / "notes.jpg").string();

  std::string first;
  try {
    control_.setFileName(bad);
    FAIL();
  } catch (const EJPEGException& e) {
    first = e.what();
  }
  EXPECT_NE(first.find("Not a JPEG file"), std::string::npos) << first;
  EXPECT_EQ(control_.FileName(), bad);
  // Unlike a missing file, this one could be read, so its bytes replace the old ones before the
  // decode fails. The picture alone stays behind.
  EXPECT_EQ(HeldBytes(control_), text);
  ExpectPictureIs(control_, BmpOf(ReadBytes(good), {}));

  try {
    control_.setGrayScale(true);
    FAIL();
  } catch (const EJPEGException& e) {
    // The later decode works on the same held bytes and therefore ends with the same message.
    EXPECT_EQ(std::string(e.what()), first);
  }
  EXPECT_TRUE(control_.GrayScale()) << "the option keeps its new value";
  ExpectPictureIs(control_, BmpOf(ReadBytes(good), {}));
}

TEST_F(JPEGImageControl, DecodeShowsTheWaitCursorUntilItEndsOnEveryPath) {
  const std::string name = Write("a.jpg");
  std::vector<std::optional<Qt::CursorShape>> during;
  control_.setOnProgress([&](QObject*) { during.push_back(OverrideCursor()); });
  control_.setFileName(name);
  ASSERT_FALSE(during.empty());
  for (const auto& shape : during) EXPECT_EQ(shape, Qt::WaitCursor);
  EXPECT_EQ(OverrideCursor(), std::nullopt);

  WriteBytes(dir_ / "notes.jpg", {'h', 'i', '\n'});
  EXPECT_THROW(control_.setFileName((dir_ / "notes.jpg").string()), EJPEGException);
  EXPECT_EQ(OverrideCursor(), std::nullopt) << "a file that is no JPEG";

  // Puts decodable bytes back, since the failed load left its text in the control. The first
  // handler is still hooked and records this load, hence the clear below.
  control_.setFileName(name);
  during.clear();
  control_.setOnProgress([&](QObject*) {
    during.push_back(OverrideCursor());
    throw std::runtime_error("stopped halfway");
  });
  // The handler's own exception type comes out of the setter, not an EJPEGException.
  EXPECT_THROW(control_.setGrayScale(true), std::runtime_error);
  // A single entry, because the exception ends the decode at its first progress call.
  EXPECT_EQ(during, (std::vector<std::optional<Qt::CursorShape>>{Qt::WaitCursor}));
  EXPECT_EQ(OverrideCursor(), std::nullopt) << "a decode ended by its progress handler";
}

// A decode started from another's progress handler (a second control loading meanwhile) gives
// back the outer decode's wait cursor, and only the outer one's end restores the arrow.
TEST_F(JPEGImageControl, NestedDecodesRestoreTheCursorInTurn) {
  const std::string name = Write("a.jpg");
  TJPEGImage inner;
  std::vector<std::optional<Qt::CursorShape>> innerSaw;
  inner.setOnProgress([&](QObject*) { innerSaw.push_back(OverrideCursor()); });
  std::optional<Qt::CursorShape> afterInner;
  control_.setOnProgress([&](QObject*) {
    // Unhooked first, so the inner load runs once and not at each of the outer decode's ten steps.
    control_.setOnProgress(nullptr);
    inner.setFileName(name);
    // Qt keeps override cursors on a stack. An inner decode that removed more than its own entry
    // would leave nullopt here.
    afterInner = OverrideCursor();
  });
  control_.setFileName(name);
  ASSERT_FALSE(innerSaw.empty());
  for (const auto& shape : innerSaw) EXPECT_EQ(shape, Qt::WaitCursor);
  EXPECT_EQ(afterInner, Qt::WaitCursor) << "the outer decode still runs";
  EXPECT_EQ(OverrideCursor(), std::nullopt);
}

TEST_F(JPEGImageControl, AutoSizeFollowsTheFileAndKeepsItForAnEmptyName) {
  // A position away from the origin shows that AutoSize changes the size and leaves the corner
  // where it is.
  control_.move(3, 4);
  control_.setAutoSize(true);
  control_.setFileName(Write("big.jpg", 640, 480));
  EXPECT_EQ(control_.geometry(), QRect(3, 4, 640, 480));
  control_.setFileName("");
  EXPECT_FALSE(control_.Picture()->HasGraphic());
  EXPECT_EQ(control_.FileData().Size(), 0u);
  EXPECT_EQ(control_.geometry(), QRect(3, 4, 640, 480));
}

TEST_F(JPEGImageControl, WhileTheFormIsReadSettersOnlyStore) {
  const std::string name = Write("a.jpg");
  CountProgress();
  {
    // The closing brace ends the reading state. The checks after it show that leaving the scope
    // does not start the postponed decode either.
    FormReadingScope reading;
    control_.setFileName(name);
    control_.setGrayScale(true);
  }
  EXPECT_EQ(progress_, 0);
  EXPECT_FALSE(control_.Picture()->HasGraphic());
  EXPECT_EQ(HeldBytes(control_), ReadBytes(name)) << "the file is read, only not decoded";

  // Sets the value already held, which is enough to trigger a decode; that decode picks up the
  // file and the GrayScale value stored earlier.
  control_.setOnePass(false);
  JPEGDecodeOptions gray;
  gray.GrayScale = true;
  ExpectPictureIs(control_, BmpOf(ReadBytes(name), gray));
}

}  // namespace
