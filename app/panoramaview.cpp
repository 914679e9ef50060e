// The panorama view: each tick renders the turning view from img1's pixels into imgpan's.
#include "korvitaunit.h"

using namespace korvitaUnit;

void TMainForm::TimerPanoTimer(QObject*) {}
