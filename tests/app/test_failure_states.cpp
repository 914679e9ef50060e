// Every way a command can fail, and the whole state of the window it leaves: the picture, the
// file name and the bytes img1 holds, the sizes, the timers, the captions and the buttons.
#include <QDir>
#include <sstream>

#include "motionfixture.h"

namespace {

using namespace korvitaUnit;

// A count of bytes and their FNV-1a hash: the same bytes, not only as many.
std::string Bytes(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 1469598103934665603ull;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  std::ostringstream s;
  s << size << " bytes #" << std::hex << hash;
  return s.str();
}

// The window as a user and the handlers see it, written out one line per item so that a
// mismatch shows as a diff.
std::string WindowState(const TMainForm& f) {
  std::ostringstream s;
  const auto shown = [](const QWidget* w) { return w->isHidden() ? "hidden" : "shown"; };
  const auto on = [](bool b) { return b ? "on" : "off"; };
  const auto size = [](QSize z) {
    return std::to_string(z.width()) + "x" + std::to_string(z.height());
  };
  const TBitmap* picture = f.img1->Picture()->Graphic();
  s << "img1 picture: ";
  if (!picture || picture->Empty()) {
    s << "none\n";
  } else {
    // Bitmaps keep their rows in one block, bottom-up: the last row's start is the lowest.
    s << picture->Width() << "x" << picture->Height() << " "
      << static_cast<int>(picture->PixelFormat()) << " "
      << Bytes(picture->ScanLine(picture->Height() - 1),
               picture->RowBytes() * static_cast<std::size_t>(picture->Height()))
      << "\n";
  }
  const TMemoryStream& held = f.img1->FileData();
  s << "img1 file name: " << f.img1->FileName() << "\n"
    << "img1 holds: " << Bytes(held.Data(), held.Size()) << "\n";
  s << "img1: " << f.img1->x() << "," << f.img1->y() << " " << size(f.img1->size()) << " autosize "
    << on(f.img1->AutoSize()) << " stretch " << on(f.img1->Stretch()) << " gray "
    << on(f.img1->GrayScale()) << "\n";
  s << "img2: " << size(f.img2->size()) << " autosize " << on(f.img2->AutoSize()) << " stretch "
    << on(f.img2->Stretch()) << " gray " << on(f.img2->GrayScale()) << "\n";
  s << "ImageWidth " << ImageWidth << ", ImageHeight " << ImageHeight << ", FreshLoad " << FreshLoad
    << ", ViewMode " << ViewMode << ", ScrollSpeed " << ScrollSpeed << "\n";
  s << "Timermove " << on(f.Timermove->isActive()) << ", TimerPano " << on(f.TimerPano->isActive())
    << "\n";
  s << "Panelbild caption: " << f.Panelbild->Caption().toStdString() << "\n"
    << "credits " << shown(f.Panel2) << "\n"
    << "band: Panelbild " << shown(f.Panelbild) << ", imgpan " << shown(f.imgpan) << "\n";
  for (const TButton* b : {f.ButtonPano, f.Buttonfullscreen, f.Buttonstop, f.Buttoncolor,
                           f.Buttonmenu, f.Buttonhelp, f.Buttonquit})
    s << "\"" << b->Caption().toStdString() << "\" " << (b->isEnabled() ? "enabled" : "disabled")
      << "\n";
  const struct {
    const char* name;
    const TSlider* slider;
    const QWidget* caption;
  } sliders[] = {{"speed", f.slidespeed, f.Panel3},
                 {"angle", f.SlideAngle, f.Panel4},
                 {"stretch", f.SlideStretch, f.Panel5}};
  for (const auto& sl : sliders)
    s << sl.name << " " << shown(sl.slider) << "/" << shown(sl.caption) << " " << sl.slider->Value()
      << " in " << sl.slider->MinValue() << ".." << sl.slider->MaxValue() << "\n";
  s << "shared buffers: view " << ViewPixels << " " << ViewStride << ", source " << SourcePixels
    << " " << SourceStride << "\n";
  return s.str();
}

// The named lines of a state, to be changed one at a time into what a failure should leave.
class State {
 public:
  explicit State(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines_.push_back(line);
  }
  // Replaces the line that starts with `start`.
  State& Set(const std::string& start, const std::string& rest) {
    for (std::string& line : lines_)
      if (line.rfind(start, 0) == 0) line = start + rest;
    return *this;
  }
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    return text;
  }

 private:
  std::vector<std::string> lines_;
};

std::string Size(QSize z) {
  return std::to_string(z.width()) + "x" + std::to_string(z.height());
}

// A row of two tables: what fails, and where the window stands.
template <typename What, typename Where>
std::string RowName(const std::tuple<What, Where>& row) {
  return std::string(std::get<0>(row).name) + "_" + std::get<1>(row).name;
}

// --- Loads that fail ---------------------------------------------------------------------

enum class Breakage { Missing, NotJpeg, Truncated, NoEndMarker, StrayBytes, FourComponents };

struct LoadFailure {
  const char* name;
  Breakage breakage;
  const char* message;  // the error box's text; empty: "Cannot open file" and the name
  bool decodesRows;     // rows come out, with their progress reports, before it fails
  friend void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.name; }
};

const LoadFailure kLoadFailures[] = {
    {"missing", Breakage::Missing, "", false},
    {"not_a_jpeg", Breakage::NotJpeg, "Not a JPEG file: starts with 0x74 0x68.", false},
    {"truncated", Breakage::Truncated, "Premature end of JPEG file.", true},
    {"no_end_marker", Breakage::NoEndMarker, "Premature end of JPEG file.", true},
    {"stray_bytes", Breakage::StrayBytes,
     "Corrupt JPEG data: 3 extraneous bytes before marker 0xdb.", false},
    {"four_components", Breakage::FourComponents, "BMP output must be grayscale or RGB.", false},
};

// Where the window stands when the load fails.
enum class Before { Nothing, NaturalPicture, ReducedPicture, Panorama, BlackAndWhite };

struct LoadContext {
  const char* name;
  Before before;
  bool byDrop;
  friend void PrintTo(const LoadContext& c, std::ostream* os) { *os << c.name; }
};

const LoadContext kLoadContexts[] = {
    {"first_load_by_drop", Before::Nothing, true},
    {"first_load_by_dialog", Before::Nothing, false},
    {"after_a_picture_by_drop", Before::NaturalPicture, true},
    {"after_a_reduced_picture_by_dialog", Before::ReducedPicture, false},
    {"in_panorama_view_by_drop", Before::Panorama, true},
    {"in_black_and_white_by_dialog", Before::BlackAndWhite, false},
};

class FailureStateTest : public MotionTest {
 protected:
  // The picture the window stands on before the failure, shown and settled.
  void Prepare(Before before) {
    switch (before) {
      case Before::Nothing:
        break;
      case Before::NaturalPicture:
        Show(640, 480);
        break;
      case Before::ReducedPicture:
        Show(2000, 1000);
        ASSERT_EQ(form->img1->size(), QSize(1356, 678));
        break;
      case Before::Panorama:
        Show(3000, 200);
        ClickPanorama();
        ASSERT_TRUE(form->TimerPano->isActive());
        break;
      case Before::BlackAndWhite:
        Show(640, 480);
        form->Buttoncolor->click();
        ASSERT_FALSE(form->ButtonPano->isEnabled());
        break;
    }
    ASSERT_TRUE(errors.empty());
  }

  QString Broken(Breakage breakage) {
    JpegFixture fixture;
    fixture.width = 160;
    fixture.height = 120;
    if (breakage == Breakage::FourComponents) fixture.components = 4;
    std::vector<std::uint8_t> bytes = MakeJpeg(fixture);
    switch (breakage) {
      case Breakage::Missing:
        return QString::fromStdString((dir / "gone.jpg").string());
      case Breakage::NotJpeg:
        return File("notes.jpg", "these are no JPEG bytes");
      case Breakage::Truncated:
        bytes.resize(bytes.size() / 2);
        break;
      case Breakage::NoEndMarker:
        bytes.resize(bytes.size() - 2);
        break;
      case Breakage::StrayBytes: {
        // Three bytes that belong to no segment, just before the first quantisation table.
        for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
          if (bytes[i] == 0xFF && bytes[i + 1] == 0xDB) {
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(i), {1, 2, 3});
            break;
          }
        break;
      }
      case Breakage::FourComponents:
        break;
    }
    WriteBytes(dir / "broken.jpg", bytes);
    return QString::fromStdString((dir / "broken.jpg").string());
  }

  // What load preparation leaves, and what progress reports of a decode leave when the
  // Panorama button was disabled.
  static void Prepared(State& s, const TMainForm& f, int viewModeBefore, bool progress,
                       bool panoEnabledBefore) {
    s.Set("Timermove ", "on, TimerPano off");
    const TBitmap* picture = f.img1->Picture()->Graphic();
    // AutoSize on takes the pictures' natural size again, even where they were shown reduced.
    const QSize img1 =
        picture && !picture->Empty() ? QSize(picture->Width(), picture->Height()) : f.img1->size();
    s.Set("img1: ", "0,0 " + Size(img1) + " autosize on stretch " +
                        (f.img1->Stretch() ? "on" : "off") + " gray " +
                        (f.img1->GrayScale() ? "on" : "off"));
    const TBitmap* copy = f.img2->Picture()->Graphic();
    const QSize img2 =
        copy && !copy->Empty() ? QSize(copy->Width(), copy->Height()) : f.img2->size();
    s.Set("img2: ", Size(img2) + " autosize on stretch " + (f.img2->Stretch() ? "on" : "off") +
                        " gray " + (f.img2->GrayScale() ? "on" : "off"));
    s.Set("ImageWidth ", std::to_string(ImageWidth) + ", ImageHeight " +
                             std::to_string(ImageHeight) + ", FreshLoad 1, ViewMode " +
                             (viewModeBefore == 1 ? "-1" : "-2") + ", ScrollSpeed " +
                             std::to_string(ScrollSpeed));
    if (progress && !panoEnabledBefore)
      for (const char* b :
           {"\"Panorama (On/Off)\" ", "\"Full Screen (On/Off)\" ", "\"Stop Speed\" "})
        s.Set(b, "enabled");
  }
};

class LoadFailureTest : public FailureStateTest,
                        public ::testing::WithParamInterface<std::tuple<LoadFailure, LoadContext>> {
};

// The error box shows the message; load preparation stays done, completion does not run; img1
// keeps its picture, takes the new name, and holds the new bytes when the file could be read.
// A drop tries no entry after the failing one.
TEST_P(LoadFailureTest, LeavesWhatPreparationDidAndThePreviousPicture) {
  const auto& [failure, context] = GetParam();
  Prepare(context.before);
  if (HasFatalFailure()) return;
  const QString name = Broken(failure.breakage);

  State expected(WindowState(*form));
  const int viewModeBefore = ViewMode;
  const bool panoEnabledBefore = form->ButtonPano->isEnabled();
  if (context.byDrop) {
    DropFiles({name, Jpeg("never.jpg", 90, 70)});
  } else {
    chosen = name;
    form->Panelbild->OnClick()(form->Panelbild);  // a click, which meets the error display
  }

  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Caption, "Korvita");
  // In black and white a four-component file fails on the way to gray, before the BMP stage.
  const std::string message =
      !*failure.message ? "Cannot open file " + name.toStdString() + "."
      : failure.breakage == Breakage::FourComponents && form->img1->GrayScale()
          ? "Unsupported color conversion request."
          : failure.message;
  EXPECT_EQ(errors[0].Text.toStdString(), message);
  Prepared(expected, *form, viewModeBefore, failure.decodesRows, panoEnabledBefore);
  expected.Set("img1 file name: ", name.toStdString());
  if (failure.breakage != Breakage::Missing) {
    const std::vector<std::uint8_t> bytes = ReadBytes(name.toStdString());
    expected.Set("img1 holds: ", Bytes(bytes.data(), bytes.size()));
  }
  EXPECT_EQ(WindowState(*form), expected.Text());
}

// Every failure in every place, but a missing file through the dialog, which returns only
// files that exist.
std::vector<std::tuple<LoadFailure, LoadContext>> LoadFailureRows() {
  std::vector<std::tuple<LoadFailure, LoadContext>> rows;
  for (const LoadFailure& failure : kLoadFailures)
    for (const LoadContext& context : kLoadContexts)
      if (failure.breakage != Breakage::Missing || context.byDrop)
        rows.emplace_back(failure, context);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Window, LoadFailureTest, ::testing::ValuesIn(LoadFailureRows()),
                         [](const auto& info) { return RowName(info.param); });

// --- A drop in which no name passes ------------------------------------------------------

enum class NoName { OtherType, Folder, RemoteUrl, LongExtension };

struct NoNameCase {
  const char* name;
  NoName drop;
  friend void PrintTo(const NoNameCase& c, std::ostream* os) { *os << c.name; }
};

struct FittedContext {
  const char* name;
  Before before;
  // What completion measures and fits, at 1040 x 678.
  int imageWidth, imageHeight;
  QSize shown;
  bool stretched;
  bool speedShown;
  friend void PrintTo(const FittedContext& c, std::ostream* os) { *os << c.name; }
};

const NoNameCase kNoNames[] = {
    {"other_type", NoName::OtherType},
    {"folder", NoName::Folder},
    {"remote_url", NoName::RemoteUrl},
    {"jpeg_extension", NoName::LongExtension},
};

const FittedContext kFittedContexts[] = {
    // The empty control is 400 x 400 from the form: square, so one less high.
    {"no_picture_yet", Before::Nothing, 400, 399, {400, 400}, false, false},
    {"natural_picture", Before::NaturalPicture, 640, 480, {640, 480}, false, false},
    {"reduced_picture", Before::ReducedPicture, 2000, 1000, {1356, 678}, true, true},
    {"panorama_view", Before::Panorama, 3000, 200, {3000, 200}, false, true},
};

class NoPassingNameTest
    : public FailureStateTest,
      public ::testing::WithParamInterface<std::tuple<NoNameCase, FittedContext>> {};

// Preparation and completion run on the picture img1 already holds: its natural size is
// measured again and fitted; nothing is decoded and no error is shown.
TEST_P(NoPassingNameTest, PreparesAndCompletesOnThePictureHeld) {
  const auto& [drop, context] = GetParam();
  Prepare(context.before);
  if (HasFatalFailure()) return;
  QList<QUrl> urls;
  switch (drop.drop) {
    case NoName::OtherType:
      urls = {QUrl::fromLocalFile(Jpeg("photo.png", 90, 60))};
      break;
    case NoName::Folder: {
      const QString folder = QString::fromStdString((dir / "holiday.jpg").string());
      QDir().mkpath(folder + "/inside");
      urls = {QUrl::fromLocalFile(folder + "/")};
      break;
    }
    case NoName::RemoteUrl:
      urls = {QUrl("https://example.invalid/remote.jpg")};
      break;
    case NoName::LongExtension:
      urls = {QUrl::fromLocalFile(Jpeg("photo.jpeg", 90, 60))};
      break;
  }

  State expected(WindowState(*form));
  const int viewModeBefore = ViewMode;
  Drop(urls);
  EXPECT_TRUE(errors.empty());
  Prepared(expected, *form, viewModeBefore, false, true);
  expected.Set("ImageWidth ", std::to_string(context.imageWidth) + ", ImageHeight " +
                                  std::to_string(context.imageHeight) + ", FreshLoad 1, ViewMode " +
                                  (viewModeBefore == 1 ? "-1" : "-2") + ", ScrollSpeed " +
                                  std::to_string(ScrollSpeed));
  const std::string stretch = context.stretched ? "on" : "off";
  const std::string autosize = context.stretched ? "off" : "on";
  expected.Set("img1: ", "0,0 " + Size(context.shown) + " autosize " + autosize + " stretch " +
                             stretch + " gray off");
  if (context.stretched)
    expected.Set("img2: ", Size(context.shown) + " autosize off stretch on gray off");
  expected.Set("Panelbild caption: ", "");
  expected.Set("credits ", "hidden");
  expected.Set("\"B&&W / Color\" ", "enabled");
  const std::string speed = context.speedShown ? "shown/shown " : "hidden/hidden ";
  expected.Set("speed ", speed + std::to_string(form->slidespeed->Value()) + " in -100..100");
  EXPECT_EQ(WindowState(*form), expected.Text());
}

INSTANTIATE_TEST_SUITE_P(Window, NoPassingNameTest,
                         ::testing::Combine(::testing::ValuesIn(kNoNames),
                                            ::testing::ValuesIn(kFittedContexts)),
                         [](const auto& info) { return RowName(info.param); });

// --- Cancelling the dialog ---------------------------------------------------------------

class CancelTest : public FailureStateTest, public ::testing::WithParamInterface<FittedContext> {};

TEST_P(CancelTest, ChangesNothing) {
  Prepare(GetParam().before);
  if (HasFatalFailure()) return;
  if (form->img1->Picture()->HasGraphic()) Tick();  // the picture in mid-scroll
  const std::string before = WindowState(*form);
  chosen.reset();
  form->Panelbild->OnClick()(form->Panelbild);
  EXPECT_EQ(dialogRuns, 1 + (GetParam().before != Before::Nothing ? 1 : 0));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(WindowState(*form), before);
}

INSTANTIATE_TEST_SUITE_P(Window, CancelTest, ::testing::ValuesIn(kFittedContexts),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Black and white on bytes that fail to decode -----------------------------------------

struct ColourFailure {
  const char* name;
  Breakage breakage;
  bool towardsGray;
  const char* message;
  bool decodesRows;
  friend void PrintTo(const ColourFailure& c, std::ostream* os) { *os << c.name; }
};

const ColourFailure kColourFailures[] = {
    {"to_gray_not_a_jpeg", Breakage::NotJpeg, true, "Not a JPEG file: starts with 0x74 0x68.",
     false},
    {"to_gray_truncated", Breakage::Truncated, true, "Premature end of JPEG file.", true},
    {"to_gray_four_components", Breakage::FourComponents, true,
     "Unsupported color conversion request.", false},
    {"to_colour_not_a_jpeg", Breakage::NotJpeg, false, "Not a JPEG file: starts with 0x74 0x68.",
     false},
    {"to_colour_no_end_marker", Breakage::NoEndMarker, false, "Premature end of JPEG file.", true},
    {"to_colour_four_components", Breakage::FourComponents, false,
     "BMP output must be grayscale or RGB.", false},
};

class ColourFailureTest : public FailureStateTest,
                          public ::testing::WithParamInterface<ColourFailure> {};

// The failed re-decode leaves img1's option switched and everything else as it was: the
// picture, img2 and the Panorama button.
TEST_P(ColourFailureTest, SwitchesOnlyImg1sOption) {
  const ColourFailure& c = GetParam();
  Show(640, 480);
  if (!c.towardsGray) form->Buttoncolor->click();
  DropFiles({Broken(c.breakage)});
  ASSERT_EQ(errors.size(), 1u);
  Tick();
  Tick();
  State expected(WindowState(*form));
  const bool panoEnabledBefore = form->ButtonPano->isEnabled();

  form->Buttoncolor->click();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].Text.toStdString(), c.message);
  std::ostringstream line;
  line << form->img1->x() << "," << form->img1->y() << " " << Size(form->img1->size())
       << " autosize " << (form->img1->AutoSize() ? "on" : "off") << " stretch "
       << (form->img1->Stretch() ? "on" : "off") << " gray " << (c.towardsGray ? "on" : "off");
  expected.Set("img1: ", line.str());
  if (c.decodesRows && !panoEnabledBefore) {
    for (const char* b : {"\"Panorama (On/Off)\" ", "\"Full Screen (On/Off)\" ", "\"Stop Speed\" "})
      expected.Set(b, "enabled");
    expected.Set("Timermove ", "on, TimerPano off");
  }
  EXPECT_EQ(WindowState(*form), expected.Text());
}

INSTANTIATE_TEST_SUITE_P(Window, ColourFailureTest, ::testing::ValuesIn(kColourFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Panorama buffers that cannot be made -------------------------------------------------

// Switching on stops halfway: what was done before the buffers stays done, the renderer is not
// started, and the shared values keep addressing the buffers of the last switch-on. (A view
// too wide fails the same way, but only after filling gigabytes with white.)
TEST_F(FailureStateTest, PanoramaBuffersThatCannotBeMadeStopTheSwitchHalfway) {
  const QSize huge(3000, QWIDGETSIZE_MAX);
  Show(3000, 100);
  ClickPanorama();
  ClickPanorama();
  form->img1->setStretch(false);
  form->img1->setAutoSize(false);
  form->img1->resize(huge);
  State expected(WindowState(*form));

  form->ButtonPano->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].Text.contains("Not enough memory")) << errors[0].Text.toStdString();
  expected.Set("ImageWidth ", "3000, ImageHeight 100, FreshLoad 0, ViewMode 1, ScrollSpeed " +
                                  std::to_string(ScrollSpeed));
  expected.Set("Timermove ", "off, TimerPano off");
  expected.Set("band: ", "Panelbild hidden, imgpan shown");
  expected.Set("\"B&&W / Color\" ", "disabled");
  expected.Set("speed ",
               "shown/shown " + std::to_string(form->slidespeed->Value()) + " in -100..100");
  expected.Set("angle ", "shown/shown 2000 in 1..3000");
  expected.Set("stretch ", "shown/shown 0 in " + std::to_string(-huge.width()) + ".." +
                               std::to_string(huge.width() / 3));
  EXPECT_EQ(WindowState(*form), expected.Text());
}

}  // namespace
