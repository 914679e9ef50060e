// The carousel: a picture that overflows the window scrolls endlessly, img2 following img1.
#include "korvitaunit.h"

using namespace korvitaUnit;

void TMainForm::TimermoveTimer(QObject*) {}

void TMainForm::slidespeedChange(QObject*) {}

void TMainForm::ButtonstopClick(QObject*) {}
