// A storm of random user input on the real main window: seeded, repeatable, and checked after
// every step against what must always hold.
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "tsliderthumb.h"
#include "windowfixture.h"

namespace {

using namespace korvitaUnit;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The sanitizers watch the longer run; the plain build takes a shorter one.
constexpr int kStepsPerSeed = kSanitized ? 4000 : 2000;
constexpr unsigned kSeeds[] = {1, 2, 3};

// KORVITA_STORM_SEED and KORVITA_STORM_STEPS replay one seed as a failure reported it.
std::vector<unsigned> Seeds() {
  if (const char* seed = std::getenv("KORVITA_STORM_SEED"))
    return {static_cast<unsigned>(std::strtoul(seed, nullptr, 10))};
  return {std::begin(kSeeds), std::end(kSeeds)};
}

int Steps() {
  if (const char* steps = std::getenv("KORVITA_STORM_STEPS")) return std::atoi(steps);
  return kStepsPerSeed;
}

// A file the storm can load, and what loading it does to the bytes img1 holds.
enum class Kind { Good, Broken, Missing, NotPassing };

struct StormFile {
  QString name;
  Kind kind;
};

class WindowStorm : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    const auto jpeg = [this](const std::string& name, int width, int height, int components) {
      JpegFixture fixture;
      fixture.width = width;
      fixture.height = height;
      fixture.components = components;
      WriteBytes(dir / name, MakeJpeg(fixture));
      return QString::fromStdString((dir / name).string());
    };
    const auto good = [&](const std::string& name, int width, int height, int components = 3) {
      files.push_back({jpeg(name, width, height, components), Kind::Good});
    };
    good("small.jpg", 64, 48);
    good("tall.jpg", 40, 90);
    good("square.jpg", 50, 50);
    good("gray.JPG", 200, 100, 1);
    // Panoramas come up more often than the rest.
    for (int i = 0; i < 3; ++i) {
      good("pano1000.jpg", 1000, 120);
      good("pano3000.jpg", 3000, 200);
    }
    good("narrow999.jpg", 999, 120);  // one column short of the panorama limits
    // Broken: no JPEG at all, a file cut short, and one the BMP stage refuses.
    files.push_back({File("notes.jpg", "these are no JPEG bytes"), Kind::Broken});
    std::vector<std::uint8_t> cut = ReadBytes((dir / "pano3000.jpg"));
    cut.resize(cut.size() / 2);
    WriteBytes(dir / "cut.jpg", cut);
    files.push_back({QString::fromStdString((dir / "cut.jpg").string()), Kind::Broken});
    files.push_back({jpeg("cmyk.jpg", 80, 60, 4), Kind::Broken});
    files.push_back({QString::fromStdString((dir / "gone.jpg").string()), Kind::Missing});
    files.push_back({jpeg("photo.png", 70, 50, 3), Kind::NotPassing});
    const QString folder = QString::fromStdString((dir / "holiday").string());
    QDir().mkpath(folder);
    files.push_back({folder, Kind::NotPassing});
  }

  int Random(int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); }
  bool Chance(int percent) { return Random(1, 100) <= percent; }
  template <typename T>
  T Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Random(0, static_cast<int>(items.size()) - 1))];
  }

  // Reachable as a user could reach it: shown, and not cut away by a parent or the window.
  bool Reachable(QWidget* w) const {
    if (!form->isVisible() || !w->isVisible()) return false;
    QRect rect(w->mapTo(form.get(), QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && p != form.get(); p = p->parentWidget())
      rect &= QRect(p->mapTo(form.get(), QPoint(0, 0)), p->size());
    return rect.intersects(form->rect());
  }

  std::string Name(const TSlider* s) const {
    return s == form->slidespeed   ? "slidespeed"
           : s == form->SlideAngle ? "SlideAngle"
                                   : "SlideStretch";
  }

  // --- The steps. Each goes the way the window system would take it. ---

  void Tick() {
    action << " tick";
    const int ticks = Random(1, 3);
    for (int i = 0; i < ticks; ++i) {
      if (form->Timermove->isActive()) {
        form->TimermoveTimer(form->Timermove);
        ++seen["carousel ticks"];
        ticked = true;
      } else if (form->TimerPano->isActive()) {
        form->TimerPanoTimer(form->TimerPano);
        ++seen["panorama ticks"];
        ticked = true;
      } else {
        return;
      }
      if (ViewMode != 0 && ViewMode != 1)
        Fail("ViewMode " + std::to_string(ViewMode) + " after a tick");
    }
  }

  // What a load of these names does, by the order the drop or the dialog gives them.
  void LoadModel(const std::vector<StormFile>& names) {
    for (const StormFile& f : names) {
      if (f.kind == Kind::NotPassing) continue;
      if (f.kind == Kind::Missing) {
        ++expectedErrors;
        return;
      }
      heldBroken = f.kind == Kind::Broken;
      if (heldBroken) {
        ++expectedErrors;
        return;
      }
      loaded = true;
    }
  }

  void DropSome() {
    std::vector<StormFile> names;
    const int n = Chance(80) ? 1 : Random(2, 3);
    QStringList list;
    for (int i = 0; i < n; ++i) {
      names.push_back(Pick(files));
      list.push_back(names.back().name);
    }
    action << " drop " << list.join(' ').toStdString();
    ++seen["drops"];
    DropFiles(list);
    LoadModel(names);
  }

  void LoadThroughDialog() {
    // The dialog only returns files that exist.
    if (Chance(15)) {
      action << " dialog cancelled";
      chosen.reset();
      form->Panelbild->OnClick()(form->Panelbild);
      return;
    }
    StormFile f = Pick(files);
    while (f.kind == Kind::Missing || f.kind == Kind::NotPassing) f = Pick(files);
    action << " dialog " << f.name.toStdString();
    ++seen["dialog loads"];
    chosen = f.name;
    form->Panelbild->OnClick()(form->Panelbild);
    LoadModel({f});
  }

  void Resize() {
    if (form->BorderStyle() != bsSizeable) return Tick();
    int w, h;
    switch (Random(0, 3)) {
      case 0:
        w = h = 1;
        break;
      case 1:
        w = 4000;
        h = 3000;
        break;
      case 2:
        w = Random(1, 4000);
        h = Random(1, 3000);
        break;
      default:
        w = Random(300, 1400);
        h = Random(100, 1000);
        break;
    }
    action << " resize " << w << "x" << h;
    ++seen["resizes"];
    form->SetOuterSize(w, h);
    Settle();
  }

  void ClickButton() {
    // Weighted towards the commands that change the most; a collapsed menu bar leaves only its
    // tab, which is opened again now and then.
    const struct {
      TButton* button;
      int weight;
    } choices[] = {
        {form->ButtonPano, ViewMode == 1 ? 2 : 10},
        {form->Buttonfullscreen, 2},
        {form->Buttonstop, 3},
        {form->Buttonmenu, 1},
        {form->Buttoncolor, 1},
        {form->Buttonhelp, 1},
        {form->Buttonclosehelp, 1},
        {form->Buttonquit, 1},
    };
    std::vector<TButton*> buttons;
    for (const auto& c : choices)
      if (c.button->isEnabled() && Reachable(c.button))
        buttons.insert(buttons.end(), static_cast<std::size_t>(c.weight), c.button);
    if (buttons.empty()) return Tick();
    TButton* b = Pick(buttons);
    // Quitting ends a session; rarely, and the window is shown again for the next one.
    if (b == form->Buttonquit && !Chance(10)) return Tick();
    if (b == form->Buttonmenu && buttons.size() == 1 && Chance(50)) return Tick();
    action << " click \"" << b->Caption().toStdString() << '"';
    const bool stopInPanorama = b == form->Buttonstop && ViewMode == 1;
    if (b == form->Buttoncolor && heldBroken) ++expectedErrors;
    ++seen["click " + b->Caption().toStdString()];
    b->click();
    if (stopInPanorama) paused = !form->TimerPano->isActive();
    if (b == form->Buttonquit) {
      if (form->isVisible()) Fail("Quit left the window shown");
      form->show();
      if (!QTest::qWaitForWindowExposed(form.get())) Fail("the window did not come back");
    }
    Settle();
  }

  void UseSlider() {
    std::vector<TSlider*> sliders;
    for (TSlider* s : {form->slidespeed, form->SlideAngle, form->SlideStretch})
      if (Reachable(s)) sliders.push_back(s);
    if (sliders.empty()) return Tick();
    TSlider* s = Pick(sliders);
    auto* thumb = s->findChild<TSliderThumb*>();
    ++seen["uses of " + Name(s)];
    switch (Random(0, 2)) {
      case 0: {
        static const int keys[] = {Qt::Key_Home,  Qt::Key_End, Qt::Key_Left,
                                   Qt::Key_Right, Qt::Key_Up,  Qt::Key_PageUp};
        const int key = keys[Random(0, 5)];
        action << " key " << key << " on " << Name(s);
        QTest::keyClick(s, static_cast<Qt::Key>(key));
        break;
      }
      case 1: {
        // Dragged from the thumb's middle by some pixels, released where the drag ended.
        const QPoint from(thumb->width() / 2, thumb->height() / 2);
        const QPoint to = from + QPoint(Random(-400, 400), Random(-5, 5));
        action << " drag " << Name(s) << " by " << to.x() - from.x();
        QTest::mousePress(thumb, Qt::LeftButton, {}, from);
        QTest::mouseMove(thumb, (from + to) / 2);
        QTest::mouseMove(thumb, to);
        QTest::mouseRelease(thumb, Qt::LeftButton, {}, to);
        break;
      }
      default: {
        // A click on the ruler beside the thumb steps once.
        const QPoint at(Random(0, s->width() - 1), s->height() / 2);
        action << " ruler click " << Name(s) << " at " << at.x();
        QTest::mouseClick(s, Qt::LeftButton, {}, at);
        break;
      }
    }
  }

  void Step() {
    const int r = Random(1, 100);
    if (r <= 35)
      Tick();
    else if (r <= 60)
      ClickButton();
    else if (r <= 70)
      DropSome();
    else if (r <= 75)
      LoadThroughDialog();
    else if (r <= 83)
      Resize();
    else
      UseSlider();
  }

  // --- What must hold after every step. ---

  void Fail(const std::string& what) {
    if (failed) return;
    failed = true;
    const std::string done = action.str();
    ADD_FAILURE() << "seed " << seed << ", step " << step << " ("
                  << done.substr(done.empty() ? 0 : 1) << "): " << what
                  << "\nreplay with KORVITA_STORM_SEED=" << seed
                  << " KORVITA_STORM_STEPS=" << step + 1;
  }

  void CheckSharedValues() {
    const TBitmap* view = form->imgpan->Picture()->Graphic();
    const TBitmap& source = form->SourceBuffer();
    if (!view || view->Empty() || source.Empty()) return Fail("the panorama runs without buffers");
    const QSize shown = form->img1->size();
    if (QSize(view->Width(), view->Height()) != shown ||
        QSize(source.Width(), source.Height()) != shown)
      return Fail("the panorama's buffers are not img1's size");
    if (ViewPixels != reinterpret_cast<const std::uint32_t*>(view->ScanLine(0)) ||
        ViewStride != -view->Width())
      return Fail("ViewPixels or ViewStride do not address the view");
    if (SourcePixels != reinterpret_cast<const std::uint32_t*>(source.ScanLine(0)) ||
        SourceStride != -source.Width())
      return Fail("SourcePixels or SourceStride do not address the source");
    // Through the shared values at the corners, as the renderer reads and writes them.
    const std::ptrdiff_t lastView =
        std::ptrdiff_t{view->Height() - 1} * ViewStride + view->Width() - 1;
    const std::ptrdiff_t lastSource =
        std::ptrdiff_t{source.Height() - 1} * SourceStride + source.Width() - 1;
    ViewPixels[lastView] = SourcePixels[0];
    ViewPixels[0] = SourcePixels[lastSource];
  }

  // A range change leaves a slider's value where it was until the next assignment clamps it;
  // only the stretch slider's range changes.
  void CheckSliders() {
    const TSlider* stretch = form->SlideStretch;
    const bool rangeChanged =
        stretch->MinValue() != stretchMin || stretch->MaxValue() != stretchMax;
    const bool outside =
        stretch->Value() < stretch->MinValue() || stretch->Value() > stretch->MaxValue();
    stretchStale = outside && (rangeChanged || stretchStale) && stretch->Value() == stretchValue;
    if (stretchStale) ++staleStretchSteps;
    stretchMin = stretch->MinValue();
    stretchMax = stretch->MaxValue();
    stretchValue = stretch->Value();
    for (const TSlider* s : {form->slidespeed, form->SlideAngle, form->SlideStretch}) {
      if (s == stretch && stretchStale) continue;
      if (s->Value() < s->MinValue() || s->Value() > s->MaxValue())
        Fail(Name(s) + " at " + std::to_string(s->Value()) + " outside " +
             std::to_string(s->MinValue()) + ".." + std::to_string(s->MaxValue()));
    }
  }

  void CheckInvariants() {
    const bool move = form->Timermove->isActive();
    const bool pano = form->TimerPano->isActive();
    if (move || pano) paused = false;
    if (move && pano) Fail("both timers enabled");
    if (loaded && ticked && !paused && !move && !pano) Fail("no timer enabled");
    if (ViewMode < -2 || ViewMode > 1) Fail("ViewMode " + std::to_string(ViewMode));
    if (pano) CheckSharedValues();
    if (form->BorderStyle() == bsNone) ++seen["steps in full screen"];
    if (ViewMode == 1) ++seen["steps in panorama view"];
    if (form->img1->GrayScale()) ++seen["steps in black and white"];
    CheckSliders();
    if (static_cast<int>(errors.size()) != expectedErrors)
      Fail(std::to_string(errors.size()) + " error boxes where " + std::to_string(expectedErrors) +
           " were due" + (errors.empty() ? "" : ", the last: " + errors.back().Text.toStdString()));
  }

  void Run(unsigned stormSeed, int steps) {
    seed = stormSeed;
    rng.seed(seed);
    SetOuterSize(1040, 678);
    stretchMin = form->SlideStretch->MinValue();
    stretchMax = form->SlideStretch->MaxValue();
    stretchValue = form->SlideStretch->Value();
    for (step = 0; step < steps && !failed; ++step) {
      action.str("");
      try {
        Step();
        QApplication::processEvents();
      } catch (const std::exception& e) {
        Fail(std::string("an exception escaped: ") + e.what());
      } catch (...) {
        Fail("an unknown exception escaped");
      }
      CheckInvariants();
    }
  }

  std::vector<StormFile> files;
  std::mt19937 rng;
  unsigned seed = 0;
  int step = 0;
  std::ostringstream action;
  bool failed = false;
  // The storm's own account of what the window should have come to.
  bool loaded = false;      // a picture was decoded
  bool ticked = false;      // a timer's tick ran
  bool paused = false;      // "Stop Speed" paused the panorama
  bool heldBroken = false;  // img1 holds bytes that fail to decode
  int expectedErrors = 0;
  int stretchMin = 0, stretchMax = 0, stretchValue = 0;
  bool stretchStale = false;
  int staleStretchSteps = 0;
  std::map<std::string, int> seen;  // how often each kind of step and state came up
};

class WindowStormSeed : public WindowStorm, public ::testing::WithParamInterface<unsigned> {};

// Each seed starts from a window of its own, as the program does.
TEST_P(WindowStormSeed, ThousandsOfRandomEventsKeepTheWindowWhole) {
  Run(GetParam(), Steps());
  std::cout << "[ storm    ] seed " << seed << ": " << step << " steps, " << errors.size()
            << " error boxes, the stretch value outside its new range in " << staleStretchSteps
            << " steps" << std::endl;
  for (const auto& [what, count] : seen) std::cout << "    " << what << ": " << count << "\n";
}

INSTANTIATE_TEST_SUITE_P(Storm, WindowStormSeed, ::testing::ValuesIn(Seeds()),
                         [](const auto& info) { return "seed_" + std::to_string(info.param); });

}  // namespace
