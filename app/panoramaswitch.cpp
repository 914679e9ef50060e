// Switching between the flat carousel and the panorama view, and the panorama sliders' hints.
#include "korvitaunit.h"

using namespace korvitaUnit;

void TMainForm::ButtonPanoClick(QObject*) {}

void TMainForm::SlideAngleChange(QObject*) {}

void TMainForm::SlideStretchChange(QObject*) {}
