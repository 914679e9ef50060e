#pragma once

// The viewer's window for the benchmarks: offscreen, 1040 x 678 outside, showing a picture of
// the given size loaded through the dialog path. Ticks come only from the benchmark.
#include <QApplication>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

#include "jpegfixtures.h"
#include "korvitaunit.h"

inline std::unique_ptr<TMainForm> WindowShowing(const TempDir& dir, int width, int height) {
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  const QString path = QString::fromStdString((dir / "picture.jpg").string());
  WriteBytes(path.toStdString(), MakeJpeg(fixture));
  auto form = std::make_unique<TMainForm>();
  form->Timermove->blockSignals(true);
  form->TimerPano->blockSignals(true);
  form->OpenDialog1->setChooser([path](const TOpenDialog&) { return std::optional(path); });
  form->show();
  form->SetOuterSize(1040, 678);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  form->PanelbildClick(form->Panelbild);
  form->TimermoveTimer(form->Timermove);  // settles the load in flat view
  return form;
}
