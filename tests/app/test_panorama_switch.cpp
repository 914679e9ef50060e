#include <QScreen>

#include "motionfixture.h"

namespace {

using namespace korvitaUnit;

std::uint32_t Rgb(const std::uint8_t* bgr) {
  return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
}

class PanoramaTest : public MotionTest {
 protected:
  const TBitmap& ViewBuffer() const { return *form->imgpan->Picture()->Graphic(); }

  // The four shared values address the rows of the live buffers: row 0 first, the stride the
  // distance to row 1. While the renderer may run the buffers are img1's size. The corners are
  // read and written through the values as the renderer does, so the sanitizers catch a buffer
  // that was freed.
  void ExpectSharedValuesLive() {
    ASSERT_TRUE(form->imgpan->Picture()->HasGraphic());
    const TBitmap& view = ViewBuffer();
    const TBitmap& source = form->SourceBuffer();
    for (const TBitmap* buffer : {&view, &source}) {
      EXPECT_EQ(buffer->PixelFormat(), TPixelFormat::pf32bit);
      if (form->TimerPano->isActive()) {
        EXPECT_EQ(QSize(buffer->Width(), buffer->Height()), form->img1->size());
      }
    }
    ASSERT_GT(view.Height(), 0);
    ASSERT_GT(source.Height(), 0);
    EXPECT_EQ(ViewPixels, reinterpret_cast<const std::uint32_t*>(view.ScanLine(0)));
    EXPECT_EQ(ViewStride, -view.Width());
    EXPECT_EQ(SourcePixels, reinterpret_cast<const std::uint32_t*>(source.ScanLine(0)));
    EXPECT_EQ(SourceStride, -source.Width());
    const std::ptrdiff_t lastView =
        std::ptrdiff_t{view.Height() - 1} * ViewStride + view.Width() - 1;
    const std::ptrdiff_t lastSource =
        std::ptrdiff_t{source.Height() - 1} * SourceStride + source.Width() - 1;
    ViewPixels[0] = SourcePixels[0];
    ViewPixels[lastView] = SourcePixels[lastSource];
  }
};

TEST_F(PanoramaTest, SwitchingOnAndOffSwapsTheControlsAndTheTimers) {
  SetOuterSize(500, 300);
  Show(3390, 100);
  form->move(0, 0);
  Settle();
  form->SlideStretch->SetValue(500);

  ClickPanorama();
  EXPECT_EQ(ViewMode, 1);
  EXPECT_FALSE(form->Buttoncolor->isEnabled());
  EXPECT_EQ(form->SlideStretch->MinValue(), -3390);
  EXPECT_EQ(form->SlideStretch->MaxValue(), 1130);
  EXPECT_EQ(form->SlideStretch->Value(), 500) << "only the range changes";
  for (QWidget* w :
       {static_cast<QWidget*>(form->SlideStretch), static_cast<QWidget*>(form->SlideAngle),
        static_cast<QWidget*>(form->slidespeed), static_cast<QWidget*>(form->Panel3),
        static_cast<QWidget*>(form->Panel4), static_cast<QWidget*>(form->Panel5),
        static_cast<QWidget*>(form->imgpan)})
    EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_TRUE(form->Panelbild->isHidden());
  EXPECT_FALSE(form->Timermove->isActive());
  EXPECT_TRUE(form->TimerPano->isActive());
  Settle();  // the window system places the native window
  const QRect screen = form->screen()->geometry();
  EXPECT_EQ(form->frameGeometry().topLeft(),
            screen.topLeft() + QPoint((screen.width() - 500) / 2, (screen.height() - 300) / 2))
      << "centred on the screen";
  // The view buffer is imgpan's bitmap at img1's size, white beyond the view the renderer draws.
  EXPECT_EQ(ViewBuffer().Width(), 3390);
  EXPECT_EQ(ViewBuffer().Height(), 100);
  EXPECT_EQ(ViewPixels[50 * ViewStride + 3000], 0x00FFFFFFu);
  ExpectSharedValuesLive();

  ClickPanorama();
  EXPECT_EQ(ViewMode, 0);
  EXPECT_EQ(form->img1->size(), QSize(3390, 100));
  EXPECT_EQ(form->img2->size(), QSize(3390, 100));
  for (QWidget* w : {static_cast<QWidget*>(form->SlideStretch),
                     static_cast<QWidget*>(form->SlideAngle), static_cast<QWidget*>(form->Panel4),
                     static_cast<QWidget*>(form->Panel5), static_cast<QWidget*>(form->imgpan)})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_FALSE(form->Panelbild->isHidden());
  EXPECT_TRUE(form->Timermove->isActive());
  EXPECT_FALSE(form->TimerPano->isActive());
  EXPECT_TRUE(form->Buttonfullscreen->isEnabled());
  EXPECT_TRUE(form->Buttoncolor->isEnabled());

  // Both ways leave the window a target for dropped files.
  ClickPanorama();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(File("notes.txt", "text"))});
  EXPECT_TRUE(SendDrag(data));
}

// A bitmap of one row has no second row to measure the stride by; it is still minus the width.
TEST_F(PanoramaTest, AOneRowPictureHasTheSameStrideAsAnyOther) {
  Show(1000, 1);
  ClickPanorama();
  ASSERT_EQ(form->img1->size(), QSize(1000, 1));
  ExpectSharedValuesLive();
  EXPECT_EQ(ViewStride, -1000);
  EXPECT_EQ(SourceStride, -1000);
}

struct LimitCase {
  const char* name;
  int width, height;
  bool passes;
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class PanoramaLimitTest : public PanoramaTest, public ::testing::WithParamInterface<LimitCase> {};

// A picture outside the limits ends in flat view with the Panorama button disabled, whether
// it was loaded in flat view or while the panorama was on; one inside them goes back to the
// view it was loaded in.
TEST_P(PanoramaLimitTest, TheFirstTickSettlesTheViewByTheLimits) {
  const LimitCase& c = GetParam();
  for (const bool panoramaBefore : {false, true}) {
    SCOPED_TRACE(panoramaBefore ? "loaded while the panorama was on" : "loaded in flat view");
    Show(1000, 40);
    if (panoramaBefore) ClickPanorama();
    ASSERT_EQ(ViewMode, panoramaBefore ? 1 : 0);
    Show(c.width, c.height);
    const bool panorama = c.passes && panoramaBefore;
    EXPECT_EQ(ViewMode, panorama ? 1 : 0);
    EXPECT_EQ(form->ButtonPano->isEnabled(), c.passes);
    EXPECT_EQ(form->Buttoncolor->isEnabled(), !panorama);
    EXPECT_EQ(form->TimerPano->isActive(), panorama);
    EXPECT_EQ(form->Timermove->isActive(), !panorama);
    EXPECT_EQ(form->imgpan->isHidden(), !panorama);
    if (panorama) ExpectSharedValuesLive();
    // A later decode unlocks the button again, as after a black-and-white round trip.
    form->ButtonPano->setEnabled(true);
    if (panorama) ClickPanorama();
  }
}

INSTANTIATE_TEST_SUITE_P(Panorama, PanoramaLimitTest,
                         ::testing::Values(LimitCase{"width_999", 999, 40, false},
                                           LimitCase{"width_10001", 10001, 20, false},
                                           LimitCase{"height_1201", 1300, 1201, false},
                                           LimitCase{"width_1000", 1000, 40, true},
                                           LimitCase{"width_10000", 10000, 20, true},
                                           LimitCase{"square_1201_counts_1200_high", 1201, 1201,
                                                     true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The view buffer keeps its pixels between switches and whitens only new area; the view is then
// drawn over that at once, where it stands.
TEST_F(PanoramaTest, SwitchingOnAgainKeepsTheViewsPixelsAndDrawsOverThemAtOnce) {
  constexpr std::uint32_t kWhite = 0x00FFFFFFu;
  const auto mark = [](int y, int x) { return std::uint32_t(y) << 12 | std::uint32_t(x); };
  Show(3000, 100);
  ClickPanorama();
  // What the renderer might have drawn, over the whole buffer.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 3000; ++x) ViewPixels[y * ViewStride + x] = mark(y, x);
  std::vector<std::uint32_t> marked = ViewNow();
  ClickPanorama();
  PanoOffset = 123;
  ClickPanorama();
  std::int32_t offset = PanoOffset;
  const std::vector<std::uint32_t> first = LiteralDrawOver(marked, 0, offset);
  EXPECT_TRUE(ViewNow() == first) << "the kept pixels, drawn over where the view stands";
  EXPECT_EQ(PanoOffset, 123) << "drawn without turning";
  EXPECT_EQ(ViewPixels[99 * ViewStride + 2999], mark(99, 2999)) << "beyond the view: kept";
  ClickPanorama();

  Show(2000, 150);
  ClickPanorama();
  ASSERT_EQ(ViewBuffer().Width(), 2000);
  ASSERT_EQ(ViewBuffer().Height(), 150);
  // Laid out from the lowest address: row y of a buffer h rows high starts at (h - 1 - y) x width.
  std::vector<std::uint32_t> prepared(std::size_t{2000} * 150, kWhite);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 2000; ++x)
      prepared[std::size_t(149 - y) * 2000 + x] = first[std::size_t(99 - y) * 3000 + x];
  offset = PanoOffset;
  EXPECT_TRUE(ViewNow() == LiteralDrawOver(prepared, 0, offset));
  EXPECT_EQ(ViewPixels[50 * ViewStride + 1500], mark(50, 1500)) << "beyond the view: kept";
  EXPECT_EQ(ViewPixels[120 * ViewStride + 1500], kWhite) << "new area beyond the view: white";
}

// The panorama is drawn from the picture as the user sees it, not from a crop of the decoded
// one, and img1 keeps its picture as decoded.
TEST_F(PanoramaTest, TheSourceIsThePictureAsShown) {
  // At natural size: the decoded pixels themselves.
  Show(3000, 100);
  ClickPanorama();
  const TBitmap& decoded = *form->img1->Picture()->Graphic();
  ASSERT_EQ(QSize(form->SourceBuffer().Width(), form->SourceBuffer().Height()), QSize(3000, 100));
  int same = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 3000; ++x)
      same += SourcePixels[y * SourceStride + x] == Rgb(decoded.ScanLine(y) + 3 * x);
  EXPECT_EQ(same, 3000 * 100);
  ClickPanorama();

  // Reduced to the window's height: what img1 draws, stretched.
  Show(2000, 1000);
  ASSERT_EQ(form->img1->size(), QSize(1356, 678));
  ASSERT_TRUE(form->img1->Stretch());
  const QImage drawn = form->img1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(drawn.size(), QSize(1356, 678));
  ClickPanorama();
  ASSERT_EQ(QSize(form->SourceBuffer().Width(), form->SourceBuffer().Height()), QSize(1356, 678));
  int differing = 0;
  for (int y = 0; y < 678; ++y)
    for (int x = 0; x < 1356; ++x)
      differing += SourcePixels[y * SourceStride + x] != (drawn.pixel(x, y) & 0x00FFFFFFu);
  EXPECT_EQ(differing, 0);
  const TBitmap& picture = *form->img1->Picture()->Graphic();
  EXPECT_EQ(QSize(picture.Width(), picture.Height()), QSize(2000, 1000)) << "img1's picture kept";
  EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);

  // Back in flat view the whole picture is shown again, fitted as before.
  ClickPanorama();
  Tick();
  EXPECT_EQ(form->img1->size(), QSize(1356, 678));
  EXPECT_EQ(form->img1->grab().toImage().convertToFormat(QImage::Format_RGB32), drawn);
}

enum class Path { Resize, FullScreenInAndOut, LoadWhileOn, FailedLoad, BlackAndWhite };

struct PathCase {
  const char* name;
  Path path;
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

class PanoramaPathTest : public PanoramaTest, public ::testing::WithParamInterface<PathCase> {
 protected:
  void ToggleFullScreen() {
    form->ButtonfullscreenClick(form->Buttonfullscreen);
    Settle();
  }
  QSize SourceSize() const { return {form->SourceBuffer().Width(), form->SourceBuffer().Height()}; }
};

// Every way that can change img1 or imgpan while the panorama is shown leaves the shared
// values pointing into live buffers; those that change img1's size make the buffers anew.
TEST_P(PanoramaPathTest, KeepsTheSharedValuesPointingIntoLiveBuffers) {
  Show(2000, 1000);
  ClickPanorama();
  ASSERT_EQ(form->img1->size(), QSize(1356, 678));
  ExpectSharedValuesLive();
  switch (GetParam().path) {
    case Path::Resize:
      SetOuterSize(900, 500);
      EXPECT_EQ(form->img1->size(), QSize(1000, 500));
      break;
    case Path::FullScreenInAndOut:
      ToggleFullScreen();
      EXPECT_EQ(form->img1->height(), form->screen()->geometry().height());
      EXPECT_EQ(SourceSize(), form->img1->size()) << "made anew at the screen's size";
      ExpectSharedValuesLive();
      ToggleFullScreen();
      EXPECT_EQ(form->img1->size(), QSize(1536, 768));
      break;
    case Path::LoadWhileOn:
      LoadByDialog(Jpeg("next.jpg", 3000, 300));
      break;
    case Path::FailedLoad:
      DropFiles({File("broken.jpg", "no picture")});
      EXPECT_EQ(errors.size(), 1u);
      break;
    case Path::BlackAndWhite:
      form->ButtoncolorClick(form->Buttoncolor);
      EXPECT_TRUE(form->img1->GrayScale());
      break;
  }
  ExpectSharedValuesLive();
  if (FreshLoad == 1) {
    Tick();
    EXPECT_TRUE(form->TimerPano->isActive()) << "switched on again for the picture";
    ExpectSharedValuesLive();
  }
}

INSTANTIATE_TEST_SUITE_P(Panorama, PanoramaPathTest,
                         ::testing::Values(PathCase{"resize", Path::Resize},
                                           PathCase{"full_screen_in_and_out",
                                                    Path::FullScreenInAndOut},
                                           PathCase{"load_while_on", Path::LoadWhileOn},
                                           PathCase{"failed_load", Path::FailedLoad},
                                           PathCase{"black_and_white", Path::BlackAndWhite}),
                         [](const auto& info) { return std::string(info.param.name); });

// A view that cannot be made leaves the switch halfway, the error shown in the error box.
TEST_F(PanoramaTest, ABufferThatCannotBeMadeStopsTheSwitchHalfway) {
  Show(3000, 100);
  ClickPanorama();
  ClickPanorama();
  // Far more rows than memory holds: the view buffer cannot be allocated. (As wide, so that
  // no gigabytes are filled with white before the height fails.)
  form->img1->setStretch(false);
  form->img1->resize(3000, QWIDGETSIZE_MAX);
  QTest::mouseClick(form->ButtonPano, Qt::LeftButton);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].Text.contains("Not enough memory")) << errors[0].Text.toStdString();
  EXPECT_EQ(ViewMode, 1);
  EXPECT_FALSE(form->Timermove->isActive());
  EXPECT_FALSE(form->TimerPano->isActive());
  EXPECT_FALSE(form->SlideStretch->isHidden());
  EXPECT_FALSE(form->imgpan->isHidden());
  EXPECT_TRUE(form->Panelbild->isHidden());
  // The shared values still address the buffers of the last switch-on.
  EXPECT_EQ(ViewBuffer().Width(), 3000);
  ExpectSharedValuesLive();
}

}  // namespace
