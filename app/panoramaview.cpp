// The panorama view: each tick turns the view by the speed and draws it anew from the
// panorama's source into imgpan's bitmap.
#include <algorithm>
#include <thread>

#include "korvitaunit.h"
#include "panothreadpool.h"
#include "panotick.h"

using namespace korvitaUnit;

void TMainForm::TimerPanoTimer(QObject*) {
  // A few threads keep a tick near a millisecond; more only add waking costs (measured: 9.7 %
  // of a core with 4 threads against 11.6 % with 15 for a turning 10000 x 1200 panorama).
  if (!panoThreads_)
    panoThreads_ = std::make_shared<PanoThreadPool>(
        static_cast<int>(std::min(4u, std::thread::hardware_concurrency())));
  // The shared values and these sizes are set together when the buffers are prepared; a
  // buffer not prepared yet has no pixels, so every index falls outside it.
  const TBitmap* view = imgpan->Picture()->Graphic();
  PanoTickInput input;
  input.ScrollSpeed = ScrollSpeed;
  input.img1 = {img1->width(), img1->height()};
  input.imgpan = {imgpan->width(), imgpan->height()};
  input.SlideStretch = SlideStretch->Value();
  input.SlideAngle = SlideAngle->Value();
  if (SourcePixels)
    input.Source = {SourcePixels, SourceStride, sourceBuffer_.Width(), sourceBuffer_.Height()};
  if (ViewPixels && view) input.View = {ViewPixels, ViewStride, view->Width(), view->Height()};
  // A view 0 rows high cannot be set up; the tick then draws nothing and says nothing.
  RenderPanoTick(input, PanoOffset, {PanoKernel::Auto, panoThreads_.get()});
  imgpan->Invalidate();
}
