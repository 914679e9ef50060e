#pragma once

#include <string>

#include "axis.h"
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
