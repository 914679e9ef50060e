#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "axis.h"
#include "panotick.h"
#include "windowfixture.h"

// The window at its designed outer size, 1040 x 678, ticked by the test alone.
class MotionTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    SetOuterSize(1040, 678);
  }

  void Tick() { form->TimermoveTimer(form->Timermove); }

  // Loads a picture of this size through the dialog, runs the tick that settles the load and
  // the next one, which fits the picture again where settling flat view gave it its natural size.
  void Show(int width, int height) {
    LoadByDialog(Jpeg("picture" + std::to_string(++loads_) + ".jpg", width, height));
    Tick();
    Tick();
  }

  void ClickPanorama() { form->ButtonPanoClick(form->ButtonPano); }

  // The view buffer's pixels from its lowest address up (rows bottom-up: the last row first).
  std::vector<std::uint32_t> ViewNow() const {
    const TBitmap& view = *form->imgpan->Picture()->Graphic();
    const auto* low = reinterpret_cast<const std::uint32_t*>(view.ScanLine(view.Height() - 1));
    return {low, low + std::size_t(view.Width()) * view.Height()};
  }

  // What the literal renderer draws over `view` (laid out as ViewNow() gives it) from copies of
  // the window's source buffer and controls, turned by `speed` from `offset`.
  std::vector<std::uint32_t> LiteralDrawOver(std::vector<std::uint32_t> view, std::int32_t speed,
                                             std::int32_t& offset) const {
    const TBitmap& viewBitmap = *form->imgpan->Picture()->Graphic();
    const TBitmap& source = form->SourceBuffer();
    const auto* sourceLow =
        reinterpret_cast<const std::uint32_t*>(source.ScanLine(source.Height() - 1));
    std::vector<std::uint32_t> sourceCopy(
        sourceLow, sourceLow + std::size_t(source.Width()) * source.Height());
    PanoTickInput input;
    input.ScrollSpeed = speed;
    input.img1 = {form->img1->width(), form->img1->height()};
    input.imgpan = {form->imgpan->width(), form->imgpan->height()};
    input.SlideStretch = form->SlideStretch->Value();
    input.SlideAngle = form->SlideAngle->Value();
    input.Source = {sourceCopy.data() + (source.Height() - 1) * std::size_t(source.Width()),
                    -source.Width(), source.Width(), source.Height()};
    input.View = {view.data() + (viewBitmap.Height() - 1) * std::size_t(viewBitmap.Width()),
                  -viewBitmap.Width(), viewBitmap.Width(), viewBitmap.Height()};
    RenderPanoTickLiteral(input, offset);
    return view;
  }

  // The picture's column (wide) or row (tall) seen at this place of the band: img2 lies above
  // img1 where the two overlap.
  int ShownAt(int place) const {
    const Axis along = PictureAxes(korvitaUnit::ImageWidth, korvitaUnit::ImageHeight).first;
    const int img2Place = along.Place(form->img2);
    if (!form->img2->isHidden() && img2Place <= place && place < img2Place + along.Size(form->img2))
      return place - img2Place;
    return place - along.Place(form->img1);
  }

 private:
  int loads_ = 0;
};
