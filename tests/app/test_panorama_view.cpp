#include <cstring>
#include <vector>

#include "motionfixture.h"
#include "panotick.h"

namespace {

using namespace korvitaUnit;

class PanoramaViewTest : public MotionTest {
 protected:
  void TickPano() { form->TimerPanoTimer(form->TimerPano); }

  // What the literal renderer makes of the same inputs, on copies of the two buffers.
  std::vector<std::uint32_t> ExpectedView(std::int32_t& offset) {
    const TBitmap& view = *form->imgpan->Picture()->Graphic();
    const TBitmap& source = form->SourceBuffer();
    const std::size_t viewCount = std::size_t(view.Width()) * view.Height();
    const std::size_t sourceCount = std::size_t(source.Width()) * source.Height();
    // Bottom-up rows: the lowest address is the last row's.
    const auto* viewLow = reinterpret_cast<const std::uint32_t*>(view.ScanLine(view.Height() - 1));
    const auto* sourceLow =
        reinterpret_cast<const std::uint32_t*>(source.ScanLine(source.Height() - 1));
    std::vector<std::uint32_t> viewCopy(viewLow, viewLow + viewCount);
    std::vector<std::uint32_t> sourceCopy(sourceLow, sourceLow + sourceCount);
    PanoTickInput input;
    input.ScrollSpeed = ScrollSpeed;
    input.img1 = {form->img1->width(), form->img1->height()};
    input.imgpan = {form->imgpan->width(), form->imgpan->height()};
    input.SlideStretch = form->SlideStretch->Value();
    input.SlideAngle = form->SlideAngle->Value();
    input.Source = {sourceCopy.data() + (source.Height() - 1) * std::size_t(source.Width()),
                    -source.Width(), source.Width(), source.Height()};
    input.View = {viewCopy.data() + (view.Height() - 1) * std::size_t(view.Width()), -view.Width(),
                  view.Width(), view.Height()};
    RenderPanoTickLiteral(input, offset);
    return viewCopy;
  }

  std::vector<std::uint32_t> ViewNow() const {
    const TBitmap& view = *form->imgpan->Picture()->Graphic();
    const auto* low = reinterpret_cast<const std::uint32_t*>(view.ScanLine(view.Height() - 1));
    return {low, low + std::size_t(view.Width()) * view.Height()};
  }
};

TEST_F(PanoramaViewTest, ATickTurnsTheViewAsTheRulesDrawItAndRepaintsIt) {
  Show(2400, 300);  // natural size in the 1040 x 678 window: view 1040 x 300 over 2400 x 300
  ClickPanorama();
  ASSERT_TRUE(form->TimerPano->isActive());
  form->SlideStretch->SetValue(-200);
  form->SlideAngle->SetValue(700);
  form->slidespeed->SetValue(-3);
  PanoOffset = 1;

  for (int tick = 0; tick < 3; ++tick) {
    std::int32_t expectedOffset = PanoOffset;
    const std::vector<std::uint32_t> expected = ExpectedView(expectedOffset);
    TickPano();
    EXPECT_EQ(PanoOffset, expectedOffset);
    EXPECT_TRUE(ViewNow() == expected) << "tick " << tick;
  }
  EXPECT_EQ(PanoOffset, 2394) << "1 - 3 wraps to the picture's width 2400, then 2397, 2394";

  // The control shows the drawn view: its centre column holds what the renderer put there.
  const QImage shot = form->imgpan->grab().toImage();
  const TBitmap& view = *form->imgpan->Picture()->Graphic();
  const int centre = form->imgpan->width() / 2;
  const auto* row10 = reinterpret_cast<const std::uint32_t*>(view.ScanLine(10));
  EXPECT_EQ(shot.pixel(centre, 10) & 0xFFFFFFu, row10[centre] & 0xFFFFFFu);
}

TEST_F(PanoramaViewTest, AViewNotSetUpDrawsNothingAndAdvancesTheOffset) {
  // Stop Speed pauses the renderer but a tick may still be called; before any switch-on the
  // shared values are empty: the tick must neither read nor write through them.
  ScrollSpeed = 5;
  PanoOffset = 0;
  TickPano();
  EXPECT_EQ(ViewPixels, nullptr);
  EXPECT_EQ(PanoOffset, 5) << "within the empty control's width 400: no wrap";
}

}  // namespace
