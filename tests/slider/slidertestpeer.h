#pragma once

#include <QImage>
#include <QPoint>
#include <cstdint>

#include "tslider.h"
#include "tsliderthumb.h"

// The tests' view of what a slider keeps to itself: its layout, its interaction state and the
// steps behind its mouse and key handling.
class TSliderTestPeer {
 public:
  static TSliderThumb* Thumb(const TSlider* s) { return s->FThumb; }
  static const QImage& Ruler(const TSlider* s) { return s->FRuler; }
  static QPoint RulerPos(const TSlider* s) { return s->FRulerPos; }
  static int PointsOrigin(const TSlider* s) { return s->FPointsOrigin; }
  static std::uint8_t UserImages(const TSlider* s) { return s->FUserImages; }
  static bool Focused(const TSlider* s) { return s->FFocused; }
  static bool Tracking(const TSlider* s) { return s->FTracking; }
  static bool MouseHeld(const TSlider* s) { return s->FMouseHeld; }
  static bool TimerRunning(const TSlider* s) { return s->FTimerRunning; }

  static TSliderStepKind HitTest(const TSlider* s, int x, int y) { return s->HitTest(x, y); }
  static void StepValue(TSlider* s, TSliderStepKind kind) { s->StepValue(kind); }
  static void Relayout(TSlider* s) { s->Relayout(); }
};

using Peer = TSliderTestPeer;
