// A decode runs on a worker while the window's thread waits: the window paints, and nothing else
// runs before the decode ends but its own progress events, in their order, on the window's
// thread. The bar across the bottom of the band shows how far it has come.
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <stdexcept>

#include "jpegtobmp.h"
#include "widgets/progressbar.h"
#include "windowfixture.h"

namespace {

using namespace korvitaUnit;

// Counts the paints of the progress bar while it lives.
class BarPaints : public QObject {
 public:
  BarPaints() { qApp->installEventFilter(this); }
  ~BarPaints() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->objectName() == "progressBar") ++count;
    return false;
  }
};

QWidget* Bar(QWidget* band) {
  return band->findChild<QWidget*>("progressBar", Qt::FindDirectChildrenOnly);
}

// Columns of the bar's top row in the fill colour: how far it is drawn.
int FilledColumns(QWidget* bar) {
  const QImage image = bar->grab().toImage();
  int filled = 0;
  for (int x = 0; x < image.width(); ++x)
    if (image.pixel(x, 0) == qRgb(48, 140, 198)) ++filled;
  return filled;
}

class DecodeWait : public WindowTest {
 protected:
  QString SlowJpeg(const std::string& name, int width, int height) {
    JpegFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.noise = true;
    fixture.arithmetic = true;
    WriteBytes(dir / name, MakeJpeg(fixture));
    return QString::fromStdString((dir / name).string());
  }

  // The percentages a decode of these bytes notifies, from a run on this thread.
  static std::vector<int> Notified(const TCustomJPEGImage& control) {
    TMemoryStream input;
    input.Write(control.FileData().Data(), control.FileData().Size());
    input.SetPosition(0);
    TMemoryStream output;
    JPEGDecodeOptions options;
    options.NumOfColors = control.NumOfColors();
    options.DCTMethod = control.DCTMethod();
    options.Dither = control.Dither();
    options.FastProcessing = control.FastProcessing();
    options.GrayScale = control.GrayScale();
    options.NoSmooth = control.NoSmooth();
    options.OnePass = control.OnePass();
    std::vector<int> percents;
    JPEGToBMPWithPercent(input, output, options, control.ProgressStep(),
                         [&](std::int32_t p) { percents.push_back(p); });
    return percents;
  }
};

TEST_F(DecodeWait, TheWindowPaintsTheBarWhileTicksAndOtherHandlersWaitForTheDecodeToEnd) {
  SetOuterSize(1040, 678);
  const QString slow = SlowJpeg("slow.jpg", 2000, 1500);
  const QString second = Jpeg("second.jpg", 300, 200);
  // Ticks as the timer gives them, not through the window's handlers.
  int ticks = 0;
  form->Timermove->blockSignals(false);
  QObject::connect(form->Timermove, &QTimer::timeout, [&] { ++ticks; });

  const TNotifyEvent shown = form->img1->OnProgress();
  std::vector<int> filled;
  int ticksAtFirstProgress = -1;
  bool offThread = false;
  QElapsedTimer sinceFirstProgress;
  form->img1->setOnProgress([&](QObject* sender) {
    offThread |= QThread::currentThread() != form->thread();
    if (filled.empty()) {
      ticksAtFirstProgress = ticks;
      sinceFirstProgress.start();
      // A drop while the decode runs: the window takes it now and loads it after the decode.
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(second)});
      EXPECT_TRUE(SendDrag(data));
    }
    QWidget* bar = Bar(form->Panelbild);
    filled.push_back(bar && bar->isVisible() ? FilledColumns(bar) : -1);
    shown(sender);
  });
  BarPaints paints;
  LoadByDialog(slow);
  const int ticksAtEnd = ticks;
  const qint64 decodeMs = sinceFirstProgress.elapsed();

  EXPECT_FALSE(offThread) << "a progress event ran off the window's thread";
  ASSERT_GT(decodeMs, 150) << "the decode is too short to show that ticks wait";
  EXPECT_EQ(ticksAtEnd, ticksAtFirstProgress) << "the timer ticked during the decode";
  EXPECT_GT(paints.count, 0) << "the bar was never painted during the decode";
  // Each notification shows its share of the band's width, as the decode notifies it.
  std::vector<int> expected;
  for (int percent : Notified(*form->img1))
    expected.push_back(form->Panelbild->width() * percent / 100);
  EXPECT_EQ(filled, expected);
  EXPECT_EQ(Bar(form->Panelbild), nullptr) << "the bar outlived the decode";
  EXPECT_EQ(form->img1->FileName(), slow.toStdString()) << "the drop was loaded inside the decode";

  // After the decode the drop is loaded, and the timer ticks again.
  Settle();
  EXPECT_EQ(form->img1->FileName(), second.toStdString());
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > ticksAtEnd; }, 1000));
  EXPECT_TRUE(errors.empty());
}

// The progress handler's exception ends the decode and leaves the setter unchanged; no later
// notification comes, the picture stays and the bar goes.
TEST_F(DecodeWait, AnExceptionFromAProgressHandlerEndsTheDecodeAndPassesThrough) {
  struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  TJPEGImage control(form->Panelbild);
  control.setFileName(Jpeg("first.jpg", 64, 48).toStdString());
  int calls = 0;
  control.setOnProgress([&](QObject*) {
    if (++calls == 3) throw Refused("refused at the third");
  });
  try {
    control.setFileName(SlowJpeg("slow.jpg", 640, 480).toStdString());
    ADD_FAILURE() << "the setter returned";
  } catch (const Refused& e) {
    EXPECT_STREQ(e.what(), "refused at the third");
  }
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(control.Picture()->Graphic()->Width(), 64);
  EXPECT_EQ(Bar(form->Panelbild), nullptr);
  // The control decodes again as before.
  calls = -100;
  control.setGrayScale(true);
  EXPECT_EQ(control.Picture()->Graphic()->Width(), 640);
}

// A widget whose next paint throws.
class FailingPaint : public QWidget {
 public:
  using QWidget::QWidget;
  bool armed = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (std::exchange(armed, false)) throw std::runtime_error("paint failed");
  }
};

// What goes wrong in an event handled during the decode unwinds nothing and opens no box
// inside it: the decode ends as usual and the box comes afterwards.
TEST_F(DecodeWait, AnExceptionFromAnEventHandledDuringTheDecodeIsShownAfterIt) {
  FailingPaint widget(form.get());
  widget.setGeometry(0, 100, 50, 50);
  widget.show();
  Settle();
  bool armed = false;
  form->img1->setOnProgress([&](QObject*) {
    if (std::exchange(armed, true)) return;
    widget.armed = true;
    widget.update();
  });
  form->img1->setFileName(SlowJpeg("slow.jpg", 640, 480).toStdString());
  EXPECT_FALSE(widget.armed) << "the widget was not painted during the decode";
  EXPECT_EQ(form->img1->Picture()->Graphic()->Width(), 640);
  EXPECT_TRUE(errors.empty()) << "a box was shown during the decode";
  Settle();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Text.toStdString(), "paint failed.");
}

// A progress handler may decode another control: that decode waits in its turn, and the first
// goes on after it.
TEST_F(DecodeWait, ADecodeStartedFromAProgressHandlerEndsBeforeTheFirstGoesOn) {
  const std::string small = Jpeg("small.jpg", 80, 60).toStdString();
  TJPEGImage inner(form->Panelbild);
  std::vector<std::string> log;
  inner.setOnProgress([&](QObject*) { log.push_back("inner"); });
  form->img1->setOnProgress([&](QObject*) {
    log.push_back("outer");
    if (log.size() == 1) inner.setFileName(small);
  });
  form->img1->setFileName(SlowJpeg("slow.jpg", 320, 240).toStdString());
  // outer, then every inner one, then the rest of the outer ones.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "outer");
  const auto firstOuterAgain = std::find(log.begin() + 1, log.end(), "outer");
  EXPECT_EQ(std::count(log.begin() + 1, firstOuterAgain, "inner"),
            std::count(log.begin(), log.end(), "inner"));
  EXPECT_GT(firstOuterAgain - log.begin(), 1);
  EXPECT_EQ(inner.Picture()->Graphic()->Width(), 80);
  EXPECT_EQ(form->img1->Picture()->Graphic()->Width(), 320);
}

}  // namespace
