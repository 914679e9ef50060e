#include <vector>

#include "motionfixture.h"

namespace {

using namespace korvitaUnit;

class PanoramaViewTest : public MotionTest {
 protected:
  void TickPano() { form->TimerPanoTimer(form->TimerPano); }

  // What the literal renderer makes of the same inputs, on copies of the two buffers.
  std::vector<std::uint32_t> ExpectedView(std::int32_t& offset) {
    return LiteralDrawOver(ViewNow(), ScrollSpeed, offset);
  }

  // Each tick turns PanoOffset and draws the view as the literal renderer does.
  void TickAsTheRulesDraw(int ticks) {
    for (int tick = 0; tick < ticks; ++tick) {
      std::int32_t expectedOffset = PanoOffset;
      const std::vector<std::uint32_t> expected = ExpectedView(expectedOffset);
      TickPano();
      EXPECT_EQ(PanoOffset, expectedOffset);
      EXPECT_TRUE(ViewNow() == expected) << "tick " << tick;
    }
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

  TickAsTheRulesDraw(3);
  EXPECT_EQ(PanoOffset, 2394) << "1 - 3 wraps to the picture's width 2400, then 2397, 2394";

  // The control shows the drawn view: its centre column holds what the renderer put there.
  const QImage shot = form->imgpan->grab().toImage();
  const TBitmap& view = *form->imgpan->Picture()->Graphic();
  const int centre = form->imgpan->width() / 2;
  const auto* row10 = reinterpret_cast<const std::uint32_t*>(view.ScanLine(10));
  EXPECT_EQ(shot.pixel(centre, 10) & 0xFFFFFFu, row10[centre] & 0xFFFFFFu);
}

enum class Remade { SwitchOn, GrowWhilePaused, FullScreenInAndOut, LoadWhileOn };

struct RemadeCase {
  const char* name;
  Remade how;
  friend void PrintTo(const RemadeCase& c, std::ostream* os) { *os << c.name; }
};

class PanoramaRemadeTest : public PanoramaViewTest,
                           public ::testing::WithParamInterface<RemadeCase> {};

// Wherever the buffers are made anew, what the window shows next is the view drawn at the offset
// it stands at, not new white area: also while paused. The ticks after it turn exactly as if
// that draw had not been.
TEST_P(PanoramaRemadeTest, TheViewIsDrawnAtOnceWithoutTurning) {
  Show(2000, 1000);  // reduced to the window: 1356 x 678
  if (GetParam().how != Remade::SwitchOn) ClickPanorama();
  form->SlideStretch->SetValue(-150);
  form->SlideAngle->SetValue(900);
  PanoOffset = 777;
  switch (GetParam().how) {
    case Remade::SwitchOn:
      ClickPanorama();
      break;
    case Remade::GrowWhilePaused:
      QTest::mouseClick(form->Buttonstop, Qt::LeftButton);
      ASSERT_FALSE(form->TimerPano->isActive());
      SetOuterSize(1200, 800);
      ASSERT_EQ(form->img1->size(), QSize(1600, 800));
      break;
    case Remade::FullScreenInAndOut:
      form->ButtonfullscreenClick(form->Buttonfullscreen);
      Settle();
      form->ButtonfullscreenClick(form->Buttonfullscreen);
      Settle();
      ASSERT_EQ(form->img1->size(), QSize(1536, 768));
      break;
    case Remade::LoadWhileOn:
      LoadByDialog(Jpeg("next.jpg", 3000, 500));
      Tick();  // settles the load: the panorama on again, at natural size
      ASSERT_EQ(form->img1->size(), QSize(3000, 500));
      break;
  }
  ASSERT_TRUE(ViewMode == 1 && !form->imgpan->isHidden()) << "the panorama is shown";
  EXPECT_EQ(PanoOffset, 777) << "drawn without turning";
  std::int32_t offset = PanoOffset;
  // Drawing again over the view changes nothing only where it was drawn already.
  EXPECT_TRUE(ViewNow() == LiteralDrawOver(ViewNow(), 0, offset));
  const TBitmap& view = *form->imgpan->Picture()->Graphic();
  EXPECT_EQ(QSize(view.Width(), view.Height()), form->img1->size());

  form->slidespeed->SetValue(-5);
  TickAsTheRulesDraw(2);
  EXPECT_EQ(PanoOffset, 767);
}

INSTANTIATE_TEST_SUITE_P(Panorama, PanoramaRemadeTest,
                         ::testing::Values(RemadeCase{"switch_on", Remade::SwitchOn},
                                           RemadeCase{"grow_while_paused", Remade::GrowWhilePaused},
                                           RemadeCase{"full_screen_in_and_out",
                                                      Remade::FullScreenInAndOut},
                                           RemadeCase{"load_while_on", Remade::LoadWhileOn}),
                         [](const auto& info) { return std::string(info.param.name); });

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
