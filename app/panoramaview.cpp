// The panorama view: each tick turns the view by the speed and draws it anew from the
// panorama's source into imgpan's bitmap.
#include "korvitaunit.h"
#include "panotick.h"

using namespace korvitaUnit;

void TMainForm::TimerPanoTimer(QObject*) {
  DrawPanorama(ScrollSpeed, PanoOffset);
}

// Buffers made anew are white where they grew, and the window shows them before the next tick
// (or, while paused, until the user resumes): the view is drawn at once where it stands.
void TMainForm::DrawPanoramaInPlace() {
  std::int32_t offset = PanoOffset;  // a copy: the ticks keep turning from where they were
  DrawPanorama(0, offset);
}

void TMainForm::DrawPanorama(std::int32_t speed, std::int32_t& offset) {
  // The shared values and these sizes are set together when the buffers are prepared; a
  // buffer not prepared yet has no pixels, so every index falls outside it.
  const TBitmap* view = imgpan->Picture()->Graphic();
  PanoTickInput input;
  input.ScrollSpeed = speed;
  input.img1 = {img1->width(), img1->height()};
  input.imgpan = {imgpan->width(), imgpan->height()};
  input.SlideStretch = SlideStretch->Value();
  input.SlideAngle = SlideAngle->Value();
  if (SourcePixels)
    input.Source = {SourcePixels, SourceStride, sourceBuffer_.Width(), sourceBuffer_.Height()};
  if (ViewPixels && view) input.View = {ViewPixels, ViewStride, view->Width(), view->Height()};
  // A view 0 rows high cannot be set up; the tick then draws nothing and says nothing.
  // Drawn on this thread alone: a tick takes about a millisecond for a window-sized view and a
  // few for a full screen, and other threads would only add the cost of waking them (turning a
  // 10000 x 1200 panorama measured 6.4 to 7.1 % of a core alone, 7.5 to 8.5 % with 4 threads).
  RenderPanoTick(input, offset);
  imgpan->Invalidate();
}
