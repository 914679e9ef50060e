#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "viewertest.h"

// Files dragged from another program onto the running viewer with the XDND protocol, and the
// error box a file that fails to decode brings up, as a user meets them under a window manager.
namespace {

using Manager = XSession::Manager;

class DropOnViewer : public ViewerTest {
 protected:
  void SetUp() override {
    Begin(Manager::Openbox);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(StartViewer());
  }

  std::optional<QString> ErrorBox() const { return session.FindWindow("^Korvita$"); }

  // Pictures told apart on screen by their size: one taller than the window, which is fitted,
  // and one shown at its natural size.
  QString Tall() { return GrayJpeg(dir, "tall.jpg", 1600, 1100); }
  QString Small() { return GrayJpeg(dir, "small.jpg", 700, 300); }
};

}  // namespace

struct DropCase {
  const char* name;
  std::vector<std::string> files;  // dropped in this order; "renamed.png" holds a JPEG
  std::string shown;               // the one that stays shown
};

void PrintTo(const DropCase& c, std::ostream* os) {
  *os << c.name;
}

namespace {

class DropOfFiles : public DropOnViewer, public ::testing::WithParamInterface<DropCase> {};

// Each name that passes the extension test is decoded in turn: the last one stays. A name that
// does not pass is not decoded, whatever its bytes.
TEST_P(DropOfFiles, TheLastPassingNameIsShownAndTheDragSourceSeesACopy) {
  const QString tall = Tall(), small = Small();
  std::filesystem::copy_file(tall.toStdString(), dir / "renamed.png");
  QStringList files;
  for (const std::string& f : GetParam().files) files << QString::fromStdString((dir / f).string());

  EXPECT_EQ(DropFiles(files), "copy") << "the action the drag source got back";
  for (const QString& f : files)
    EXPECT_TRUE(std::filesystem::exists(f.toStdString())) << "a copy leaves " << qPrintable(f);
  WaitForPictureShown(QString::fromStdString((dir / GetParam().shown).string()), "shown.png");
  EXPECT_FALSE(ErrorBox().has_value()) << "an error box came up";
}

INSTANTIATE_TEST_SUITE_P(
    , DropOfFiles,
    ::testing::Values(
        DropCase{"OneJpegIsFitted", {"tall.jpg"}, "tall.jpg"},
        DropCase{"OfTwoJpegsTheSecondStays", {"tall.jpg", "small.jpg"}, "small.jpg"},
        DropCase{"AJpegRenamedToPngIsNotLoaded", {"small.jpg", "renamed.png"}, "small.jpg"}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// A name whose bytes are not UTF-8 (Latin-1 here) travels as a percent-encoded URL and opens.
TEST_F(DropOnViewer, ANameThatIsNotUtf8Opens) {
  const QString small = Small();
  const std::string latin1 = (dir / "caf\xE9.jpg").string();
  std::filesystem::copy_file(small.toStdString(), latin1);
  const QByteArray url = "file://" + QByteArray::fromStdString(latin1).toPercentEncoding("/");
  EXPECT_EQ(DropFiles({QString::fromLatin1(url)}), "copy");
  WaitForPictureShown(small, "latin1.png");
  EXPECT_FALSE(ErrorBox().has_value()) << "an error box came up";
}

TEST_F(DropOnViewer, ABrokenJpegBringsUpTheErrorBoxOverThePictureAndEnterGoesOn) {
  const QString small = Small();
  ASSERT_EQ(DropFiles({small}), "copy");
  WaitForPictureShown(small, "before.png");

  // Cut short, the file ends inside its entropy-coded data.
  const std::vector<std::uint8_t> good = ReadBytes(Tall().toStdString());
  const std::filesystem::path broken = dir / "broken.jpg";
  WriteBytes(broken, std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2));
  // The drop is released before the decode: the source hears of it while the box is up.
  EXPECT_EQ(DropFiles({QString::fromStdString(broken.string())}), "copy");

  std::optional<QString> box;
  ASSERT_TRUE(XSession::WaitFor(10000, [&] { return (box = ErrorBox()).has_value(); }))
      << "no error box";
  EXPECT_EQ(session.WindowName(*box).toStdString(), "Korvita");
  ASSERT_TRUE(XSession::WaitFor(5000, [&] { return session.FocusedWindow() == *box; }))
      << "the box does not have the keyboard focus";

  // The error icon: a red disc with a white cross, left of the message.
  const QRect boxRect = session.ClientRect(*box);
  QImage shot;
  int red = 0;
  EXPECT_TRUE(XSession::WaitFor(5000,
                                [&] {
                                  shot = Shot("error-box.png");
                                  red = Count(shot, boxRect, [](QRgb c) {
                                    return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90;
                                  });
                                  return red > 200;
                                }))
      << red << " red pixels in the box at " << qPrintable(Describe(boxRect));
  std::printf("the error box: %s, at %s\n",
              qPrintable(XSession::ShotPath(ShotName("error-box.png"))),
              qPrintable(Describe(boxRect)));

  // libjpeg's message, with the period the box adds.
  QString message;
  EXPECT_TRUE(XSession::WaitFor(5000,
                                [&] {
                                  session.Key("ctrl+c");
                                  return (message = ClipboardText()) ==
                                         "Premature end of JPEG file.";
                                }))
      << "the box's text: " << qPrintable(message);

  session.Key("Return");
  EXPECT_TRUE(XSession::WaitFor(5000, [&] { return !ErrorBox().has_value(); }))
      << "Enter did not close the box";
  // The picture shown before stays, and the next drop loads.
  WaitForPictureShown(small, "after-box.png");
  const QString tall = Tall();
  EXPECT_EQ(DropFiles({tall}), "copy");
  WaitForPictureShown(tall, "next-load.png");
}

}  // namespace
