/*
 * Follows a picture from a chosen or dropped name to its fitted place in the window. A load has
 * three stages: preparation resets the view and starts the move timer, decoding fills img1 and
 * reports progress, and completion records ImageWidth and ImageHeight and fits the picture. A
 * failure ends the sequence with an exception that lands in the errors list, so preparation's
 * effects stay while completion's are absent. Dropped names are loaded later from the event loop,
 * which is why those tests settle before checking.
 */
#include <QDir>

#include "windowfixture.h"

namespace {

using namespace korvitaUnit;

// What load preparation leaves, whether or not a name is decoded afterwards.
void ExpectPrepared(const TMainForm& f, int viewMode) {
  EXPECT_EQ(FreshLoad, 1);
  // The tests pass -1 when the load began with ViewMode at 1, and -2 for the other loads.
  EXPECT_EQ(ViewMode, viewMode);
  EXPECT_TRUE(f.Timermove->isActive());
  EXPECT_FALSE(f.TimerPano->isActive());
  EXPECT_EQ(f.img1->pos(), QPoint(0, 0));
  EXPECT_TRUE(f.img1->AutoSize());
}

// This holds just until a load has completed once. After that a failed load keeps the sizes of the
// previous picture instead of zeros.
void ExpectFirstLoadNotCompleted(const TMainForm& f) {
  EXPECT_FALSE(f.Panelbild->Caption().isEmpty()) << "the placeholder stays";
  EXPECT_FALSE(f.Panel2->isHidden()) << "the credits stay";
  EXPECT_FALSE(f.Buttoncolor->isEnabled());
  EXPECT_EQ(ImageWidth, 0);
  EXPECT_EQ(ImageHeight, 0);
}

// One picture in one window, with the results expected along the way. The recorded size is kept
// apart from the shown one because a square is recorded one less high, which makes it count as
// wide.
struct FitCase {
  const char* what;
  int picWidth, picHeight;
  int winWidth, winHeight;
  int imageWidth, imageHeight;  // as load completion records them
  int shownWidth, shownHeight;
  bool stretched;
  bool speedShown;
};

TEST_F(WindowTest, FitsTheLoadedPictureToTheWindowsOuterSize) {
  // A wide picture is scaled to the window's height if it is taller, and a tall one to the
  // window's width if it is wider; otherwise it keeps its natural size. For 2400 x 1000 in a
  // window 678 high the width is 2400 * 678 / 1000 = 1627.2, so 1627. For 1200 x 1600 in a window
  // 1040 wide the height is 1600 * 1040 / 1200 = 1386.7, so 1387. The speed slider appears when
  // the shown picture is still longer than the window: 1627 exceeds 1040, but 604 does not.
  const FitCase cases[] = {
      {"wide, taller than the window: 604.5 rounds to even", 1612, 1600, 1040, 600, 1612, 1600, 604,
       600, true, false},
      {"square counts one less high and is fitted by height", 1600, 1600, 1040, 600, 1600, 1599,
       600, 600, true, false},
      {"tall, wider than the window", 1200, 1600, 1040, 678, 1200, 1600, 1040, 1387, true, true},
      {"wide, exactly as tall as the window: natural", 1300, 600, 1040, 600, 1300, 600, 1300, 600,
       false, true},
      {"wide, fitted and still wider than the window", 2400, 1000, 1040, 678, 2400, 1000, 1627, 678,
       true, true},
      {"wide, narrower than the window", 700, 300, 1040, 678, 700, 300, 700, 300, false, false},
      {"tall, fits: natural", 300, 500, 1040, 678, 300, 500, 300, 500, false, false},
  };
  int n = 0;
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The window gets its size before the load, so the fit checked below is the one made for this
    // size.
    SetOuterSize(c.winWidth, c.winHeight);
    LoadByDialog(Jpeg("fit" + std::to_string(n++) + ".jpg", c.picWidth, c.picHeight));
    EXPECT_EQ(ImageWidth, c.imageWidth);
    EXPECT_EQ(ImageHeight, c.imageHeight);
    EXPECT_EQ(form->img1->size(), QSize(c.shownWidth, c.shownHeight));
    EXPECT_EQ(form->img1->Stretch(), c.stretched);
    EXPECT_EQ(form->img1->AutoSize(), !c.stretched);
    EXPECT_EQ(form->img2->Stretch(), c.stretched);
    if (c.stretched) {
      EXPECT_EQ(form->img2->size(), QSize(c.shownWidth, c.shownHeight));
    }
    // isHidden reports the control's own flag and does not depend on whether its parents are
    // visible.
    EXPECT_EQ(!form->slidespeed->isHidden(), c.speedShown);
    EXPECT_EQ(!form->Panel3->isHidden(), c.speedShown);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, ADialogLoadPreparesDecodesAndCompletes) {
  const QString name = Jpeg("first.jpg", 640, 480);
  LoadByDialog(name);
  ExpectPrepared(*form, -2);
  // FileName holds the file system's bytes, so the expected name is encoded the same way.
  EXPECT_EQ(form->img1->FileName(), QFile::encodeName(name).toStdString());
  EXPECT_EQ(form->Panelbild->Caption(), "");
  EXPECT_TRUE(form->Panel2->isHidden());
  EXPECT_TRUE(form->Buttoncolor->isEnabled());
  // The first progress report unlocks the buttons that need a picture.
  EXPECT_TRUE(form->ButtonPano->isEnabled());
  EXPECT_TRUE(form->Buttonstop->isEnabled());
  EXPECT_TRUE(form->Buttonfullscreen->isEnabled());
  EXPECT_EQ(ImageWidth, 640);
  EXPECT_EQ(ImageHeight, 480);

  // The dialog starts from the last chosen name; a load while the panorama is on waits as -1.
  ViewMode = 1;
  LoadByDialog(Jpeg("second.jpg", 320, 200));
  EXPECT_EQ(dialogStartName, name);
  ExpectPrepared(*form, -1);
  EXPECT_EQ(ImageWidth, 320);
}

TEST_F(WindowTest, CancellingTheDialogChangesNothing) {
  LoadByDialog(Jpeg("shown.jpg", 900, 300));
  // Each of these values is the opposite of what preparation leaves, so a cancelled dialog that
  // still prepared a load would be noticed.
  FreshLoad = 0;
  ViewMode = 0;
  form->Timermove->stop();
  form->TimerPano->start();
  form->img1->move(-35, 0);
  const QString remembered = form->OpenDialog1->FileName();

  // An empty choice makes the dialog end as cancelled.
  chosen.reset();
  form->PanelbildClick(form->Panelbild);
  // One run from LoadByDialog above and one from this click.
  EXPECT_EQ(dialogRuns, 2);
  EXPECT_EQ(FreshLoad, 0);
  EXPECT_EQ(ViewMode, 0);
  EXPECT_FALSE(form->Timermove->isActive());
  EXPECT_TRUE(form->TimerPano->isActive());
  EXPECT_EQ(form->img1->pos(), QPoint(-35, 0));
  EXPECT_EQ(form->OpenDialog1->FileName(), remembered);
}

TEST_F(WindowTest, AClickOnThePictureAreaOpensTheDialogAndNothingElseDoes) {
  // With the dialog cancelled, the clicks can be counted without a load changing the window
  // between them.
  chosen.reset();
  const struct {
    const char* name;
    QWidget* widget;
    QPoint at;
    // The rows with false are the menu bar and controls lying on it. Their clicks must end there
    // and not travel up to the window, which does open the dialog.
    bool opens;
  } clicks[] = {
      {"Panelbild", form->Panelbild, {600, 600}, true},
      {"img1", form->img1, {10, 10}, true},
      {"imgpan", form->imgpan, {10, 10}, true},
      {"window", form.get(), {2, 660}, true},
      {"menu bar", form->Panel1, {600, 20}, false},
      {"credits", form->Label1, {5, 5}, false},
      {"disabled button", form->ButtonPano, {5, 5}, false},
  };
  form->Panelbild->move(100, 0);  // uncover some of the window itself at the left
  form->img2->setVisible(true);
  for (const auto& c : clicks) {
    const int before = dialogRuns;
    QTest::mouseClick(c.widget, Qt::LeftButton, Qt::NoModifier, c.at);
    EXPECT_EQ(dialogRuns - before, c.opens ? 1 : 0) << c.name;
  }
  const int before = dialogRuns;
  QTest::mouseClick(form->img2, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(dialogRuns - before, 1) << "img2";
}

TEST_F(WindowTest, APanelClickHandlerMayReplaceItselfWhileItRuns) {
  // The handler's captures must outlive its own replacement (AddressSanitizer checks).
  int clicks = 0;
  // The vector is shared with the handler, and the reset below makes the handler's copy the last
  // owner. If replacing the handler destroyed its captures at once, the read of element 999 would
  // touch freed memory.
  auto state = std::make_shared<std::vector<int>>(1000, 7);
  form->Panelbild->setOnClick([this, state, &clicks](QObject*) {
    form->Panelbild->setOnClick(nullptr);
    clicks += (*state)[999];
  });
  state.reset();
  QTest::mouseClick(form->Panelbild, Qt::LeftButton, Qt::NoModifier, QPoint(600, 600));
  QTest::mouseClick(form->Panelbild, Qt::LeftButton, Qt::NoModifier, QPoint(600, 600));
  // The first click adds 7 and the second finds no handler; 14 would mean that the replacement did
  // not take effect.
  EXPECT_EQ(clicks, 7);
  EXPECT_EQ(dialogRuns, 0);
}

TEST_F(WindowTest, ADropDecodesEveryPassingNameInOrderAndKeepsTheLast) {
  const QString a = Jpeg("a.jpg", 300, 200);
  const QString b = Jpeg("B.JPG", 200, 300);
  const QString skipped = Jpeg("c.jpeg", 500, 500);
  std::vector<std::string> decoded;
  const TNotifyEvent progress = form->img1->OnProgress();
  form->img1->setOnProgress([&](QObject* sender) {
    // A decode may report progress several times, so a name is added just when it differs from the
    // last one recorded.
    if (decoded.empty() || decoded.back() != form->img1->FileName())
      decoded.push_back(form->img1->FileName());
    progress(sender);
  });

  DropFiles({a, skipped, b});
  EXPECT_EQ(decoded, (std::vector<std::string>{a.toStdString(), b.toStdString()}));
  EXPECT_EQ(form->img1->FileName(), b.toStdString());
  EXPECT_EQ(ImageWidth, 200);
  EXPECT_EQ(ImageHeight, 300);
  EXPECT_EQ(form->Panelbild->Caption(), "");
  EXPECT_TRUE(errors.empty());
}

// The third and second last characters must be j and p in either case, and the last one is free.
// So "photo.jp2" passes, while "photo.jpeg" offers p and e and "photo.png" offers p and n.
TEST_F(WindowTest, ADropPassesNamesByTheirThirdAndSecondLastCharacters) {
  const struct {
    std::string name;
    bool loads;
  } files[] = {
      {"photo.jpg", true}, {"PHOTO.JPG", true},   {"Photo.Jpg", true},  {"photo.jpe", true},
      {"photo.jp2", true}, {"photo.jpeg", false}, {"photo.png", false},
  };
  // Widths run from 100 to 160 in steps of 10, so a picture left over from an earlier round cannot
  // pass for the current one.
  int side = 100;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const QString name = Jpeg(f.name, side, 50);
    DropFiles({name});
    ExpectPrepared(*form, -2);
    if (f.loads) {
      EXPECT_EQ(form->img1->width(), side);
    }
    EXPECT_EQ(form->img1->FileName() == name.toStdString(), f.loads);
    side += 10;
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, ADropWithoutPassingNamesStillPreparesAndCompletes) {
  const QString folder = QString::fromStdString((dir / "holiday").string());
  QDir().mkpath(folder);
  // The file is written by the same helper as the loadable ones, so it is the name, not the
  // content, that keeps it out.
  const QString png = Jpeg("photo.png", 90, 60);
  Drop({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(png),
        QUrl("https://example.invalid/remote.jpg")});
  ExpectPrepared(*form, -2);
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(form->img1->Picture()->HasGraphic());
  // Completion measured the empty control: 400 x 400, a square, so 399 high.
  EXPECT_EQ(ImageWidth, 400);
  EXPECT_EQ(ImageHeight, 399);
  EXPECT_EQ(form->Panelbild->Caption(), "");

  // A remote URL is no name, and the local file after it is still loaded.
  const QString local = Jpeg("local.jpg", 120, 80);
  Drop({QUrl("https://example.invalid/remote.jpg"), QUrl::fromLocalFile(local)});
  EXPECT_EQ(form->img1->FileName(), local.toStdString());
  EXPECT_EQ(ImageWidth, 120);
}

TEST_F(WindowTest, ADropIsReleasedBeforeItsNamesAreLoadedAndAnErrorIsShown) {
  // The other program waits for the drop event: neither a decode nor an error box may run
  // inside it.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "gone.jpg").string()))});
  EXPECT_TRUE(SendDrag(data));
  // Preparation has not run yet either: the drop event has returned, and the whole load waits for
  // the event loop that Settle runs.
  EXPECT_EQ(FreshLoad, 0);
  EXPECT_TRUE(errors.empty());
  Settle();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].Text.startsWith("Cannot open file"));
  ExpectPrepared(*form, -2);
}

TEST_F(WindowTest, PlainTextIsNoDrop) {
  QMimeData data;
  // The text is the path of an existing JPEG with a passing name, so a load would succeed if text
  // were taken for a file.
  data.setText(Jpeg("text.jpg", 50, 50));
  DragAndDrop(data);
  // Not even preparation runs, unlike a drop of files where no name passes.
  EXPECT_EQ(FreshLoad, 0);
  EXPECT_FALSE(form->Timermove->isActive());
  EXPECT_FALSE(form->img1->Picture()->HasGraphic());
}

TEST_F(WindowTest, AFailedFirstLoadKeepsThePlaceholderAndWhatPreparationDid) {
  const QString missing = QString::fromStdString((dir / "missing.jpg").string());
  // The missing file comes first: its exception ends the loop over the names, so the good file
  // after it is never reached.
  DropFiles({missing, Jpeg("never.jpg", 64, 64)});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Caption, "Korvita");
  EXPECT_EQ(errors[0].Text, "Cannot open file " + missing + ".");
  ExpectPrepared(*form, -2);
  ExpectFirstLoadNotCompleted(*form);
  EXPECT_FALSE(form->img1->Picture()->HasGraphic()) << "the later entry is not tried";

  // Through the dialog a file that is no JPEG fails in the decoder with its own message, and
  // the exception reaches the same display from a real click.
  chosen = File("notes.jpg", "these are not JPEG bytes");
  QTest::mouseClick(form->Panelbild, Qt::LeftButton, Qt::NoModifier, QPoint(500, 300));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].Caption, "Korvita");
  EXPECT_NE(errors[1].Text, errors[0].Text);
  EXPECT_FALSE(errors[1].Text.isEmpty());
  ExpectPrepared(*form, -2);
  ExpectFirstLoadNotCompleted(*form);
}

TEST_F(WindowTest, ALaterFailedLoadKeepsThePreviousPictureAndSizes) {
  LoadByDialog(Jpeg("good.jpg", 800, 500));
  // Both are put back to 0 so that ExpectPrepared proves the failing load set them again.
  ViewMode = 0;
  FreshLoad = 0;
  // A passing name that is no JPEG: the decoder's message, the previous picture kept.
  DropFiles({File("photo.jp2", "JPEG 2000 it is not")});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_FALSE(errors[0].Text.startsWith("Cannot open file"));
  ExpectPrepared(*form, -2);
  EXPECT_EQ(form->img1->size(), QSize(800, 500));
  // Completion did not run, so the recorded sizes still belong to the picture on show.
  EXPECT_EQ(ImageWidth, 800);
  EXPECT_EQ(ImageHeight, 500);
}

TEST_F(WindowTest, AnOverlongDroppedNameFailsWholeInsteadOfOpeningItsCutForm) {
  // The name cut to the longest a drop can hold is an existing JPEG; the whole name is not.
  std::string folder = (dir / std::string(120, 'f')).string();
  std::filesystem::create_directories(folder);
  // The 5 stands for the slash and the four characters of ".jpg", so the result is exactly the
  // longest length. The subtraction is unsigned, so the folder's path must be shorter than the
  // limit less 5.
  std::string cut = folder + "/" + std::string(kMaxDroppedNameLength - folder.size() - 5, 'p');
  cut += ".jpg";
  ASSERT_EQ(cut.size(), static_cast<std::size_t>(kMaxDroppedNameLength));
  WriteBytes(cut, MakeJpeg(JpegFixture{}));
  // The added ending still passes the name filter. Cutting the name would therefore open the JPEG
  // written above instead of failing.
  const QString whole = QString::fromStdString(cut + "_older.jpg");

  DropFiles({whole});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Text, "Cannot open file " + whole + ".");
  EXPECT_FALSE(form->img1->Picture()->HasGraphic());
  ExpectPrepared(*form, -2);
  ExpectFirstLoadNotCompleted(*form);

  // A name of exactly the longest length opens.
  errors.clear();
  DropFiles({QString::fromStdString(cut)});
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(form->img1->size(), QSize(8, 8));
}

// A name is carried as the file system's bytes, also where they are not UTF-8 (here Latin-1, as
// older file systems and archives leave them): decoded into text, the name would be another.
TEST_F(WindowTest, ADroppedNameThatIsNotUtf8Opens) {
  // A hex escape takes in as many hex digits as follow it, so the characters after E9 and FF here
  // must not be hex digits.
  const std::string latin1 = (dir / "caf\xE9 \xFF.jpg").string();
  JpegFixture picture;
  picture.width = 30;
  picture.height = 20;
  WriteBytes(latin1, MakeJpeg(picture));
  // The URL is built from the raw bytes, each encoded by itself with the slashes kept.
  // QUrl::fromLocalFile takes a QString, which could not carry these bytes unchanged.
  Drop({QUrl::fromEncoded("file://" + QByteArray::fromStdString(latin1).toPercentEncoding("/"))});
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(form->img1->FileName(), latin1);
  EXPECT_EQ(form->img1->size(), QSize(30, 20));
  EXPECT_EQ(ImageWidth, 30);
}

TEST_F(WindowTest, TheDropHandlerReleasesTheDropAlsoWhenALoadFails) {
  int finished = 0;
  TWMDropFiles message;
  // The empty name is passed over without an error; it has no third last character to test. The
  // missing file behind it then throws.
  message.Names = {"", (dir / "gone.jpg").string()};
  message.Finish = [&] { ++finished; };
  EXPECT_THROW(form->WMDropFiles(message), EFOpenError);
  // Finish must run once per message on both ways out, by exception and by normal return; without
  // it the sender would keep waiting.
  EXPECT_EQ(finished, 1);

  TWMDropFiles empty;
  empty.Names = {""};
  empty.Finish = [&] { ++finished; };
  form->WMDropFiles(empty);
  EXPECT_EQ(finished, 2);
}

TEST_F(WindowTest, ProgressUnlocksTheButtonsOnlyWhilePanoramaIsDisabled) {
  form->img1Progress(form->img1);
  EXPECT_TRUE(form->Timermove->isActive());
  EXPECT_TRUE(form->ButtonPano->isEnabled());
  EXPECT_TRUE(form->Buttonstop->isEnabled());
  EXPECT_TRUE(form->Buttonfullscreen->isEnabled());

  // The first report's effects are undone by hand, while ButtonPano stays enabled, so a second
  // report that still acted would show.
  form->Timermove->stop();
  form->Buttonstop->setEnabled(false);
  form->img1Progress(form->img1);
  EXPECT_FALSE(form->Timermove->isActive()) << "ButtonPano enabled: nothing happens";
  EXPECT_FALSE(form->Buttonstop->isEnabled());
}

TEST_F(WindowTest, ResizingCentresTheBandAndShowsTheCopyOnlyWhenThePictureOverflows) {
  // A wide picture; the band's height is what the carousel gives it.
  ImageWidth = 1200;
  ImageHeight = 300;
  form->img1->setAutoSize(false);
  form->img1->resize(1200, 300);
  form->Panelbild->resize(form->Panelbild->width(), 501);
  form->img1->move(-37, 12);
  ASSERT_EQ(form->Height(), 678);
  // Called directly, since the window's size has not changed and so no resize event would come.
  form->FormResize(form.get());
  EXPECT_EQ(form->Panelbild->geometry(), QRect(0, 89, 1040, 501)) << "339 - 250, not 338 / 2";
  EXPECT_EQ(form->img1->pos(), QPoint(-37, 0)) << "the carousel keeps its place";
  EXPECT_FALSE(form->img2->isHidden());
  EXPECT_EQ(form->imgpan->geometry(), QRect(0, 189, 1040, 300));

  // Now 1200 fits into 1301, so the picture is centred at 650 - 600 = 50 and the copy is hidden.
  // Halves are cut off singly: 677 / 2 is 338 and 501 / 2 is 250, which puts the band at 88.
  SetOuterSize(1301, 677);
  EXPECT_EQ(form->Panelbild->geometry(), QRect(0, 338 - 250, 1301, 501));
  EXPECT_EQ(form->img1->pos(), QPoint(650 - 600, 0));
  EXPECT_TRUE(form->img2->isHidden());
  EXPECT_EQ(form->imgpan->geometry(), QRect(50, 188, 1200, 300));

  // A tall one: the band as high as the window, centred across with halves taken apart.
  ImageWidth = 300;
  ImageHeight = 1200;
  form->img1->resize(300, 1200);
  form->Panelbild->resize(301, 100);
  // The height of 1200 exceeds 700, so the copy is shown. The band starts at 1041 / 2 - 301 / 2 =
  // 520 - 150 = 370.
  SetOuterSize(1041, 700);
  EXPECT_EQ(form->Panelbild->geometry(), QRect(520 - 150, 0, 301, 700));
  EXPECT_FALSE(form->img2->isHidden());
  EXPECT_EQ(form->img1->pos().x(), 0);
}

}  // namespace
