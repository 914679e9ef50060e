#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jpegfixtures.h"
#include "korvitaunit.h"
#include "widgets/tapplication.h"

// A shown main window with its shared state as at start-up, a stand-in for the file dialog
// and a record of the error boxes that would have been shown.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace korvitaUnit;
    PanoOffset = ViewMode = ScrollSpeed = ImageHeight = ImageWidth = FreshLoad = 0;
    ViewStride = SourceStride = 0;
    ViewPixels = SourcePixels = nullptr;
    TApplication::setPresenter([this](const TErrorBox& box) { errors.push_back(box); });
    form = std::make_unique<TMainForm>();
    form->OpenDialog1->setChooser([this](const TOpenDialog& dialog) {
      ++dialogRuns;
      dialogStartName = dialog.FileName();
      return chosen;
    });
    // The timers run and stop as the handlers say, but their ticks reach no handler: a test
    // ticks by calling the handler, and events it processes never move the picture behind it.
    form->Timermove->blockSignals(true);
    form->TimerPano->blockSignals(true);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  void TearDown() override {
    form.reset();
    TApplication::setPresenter(nullptr);
  }

  // Sets the outer size and lets the window system's echo of it arrive.
  void SetOuterSize(int width, int height) {
    form->SetOuterSize(width, height);
    Settle();
    ASSERT_EQ(form->Width(), width);
    ASSERT_EQ(form->Height(), height);
  }

  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  // A JPEG of the given size in the test's folder.
  QString Jpeg(const std::string& name, int width, int height) {
    JpegFixture fixture;
    fixture.width = width;
    fixture.height = height;
    const std::filesystem::path path = dir / name;
    WriteBytes(path, MakeJpeg(fixture));
    return QString::fromStdString(path.string());
  }

  // A file with the given bytes (not a JPEG).
  QString File(const std::string& name, const std::string& text) {
    const std::filesystem::path path = dir / name;
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    return QString::fromStdString(path.string());
  }

  // Loads through the dialog path, as a click on the picture area does.
  void LoadByDialog(const QString& name) {
    chosen = name;
    form->PanelbildClick(form->Panelbild);
  }

  // Drags this data onto the middle of the window and drops it there, through the window's
  // native side as a drop from another program arrives, offering these actions (Shift held
  // proposes a move). The action the window took by the time the drop event returned to the
  // other program; Qt::IgnoreAction when it refused the drop.
  Qt::DropAction SendDrag(const QMimeData& data, Qt::DropActions offered,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindow* window = form->windowHandle();
    const QPointF at(form->width() / 2, form->height() / 2);
    QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at.toPoint(), offered, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(window, &move);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  }

  // True when a drop offering a copy only was accepted.
  bool SendDrag(const QMimeData& data) {
    return SendDrag(data, Qt::CopyAction) != Qt::IgnoreAction;
  }

  // A drop, and the window's handling of it afterwards.
  void DragAndDrop(const QMimeData& data) {
    SendDrag(data);
    Settle();
  }

  void Drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    DragAndDrop(data);
  }

  void DropFiles(const QStringList& names) {
    QList<QUrl> urls;
    for (const QString& name : names) urls.push_back(QUrl::fromLocalFile(name));
    Drop(urls);
  }

  TempDir dir;
  std::unique_ptr<TMainForm> form;
  std::optional<QString> chosen;  // what the dialog stand-in returns; nothing is a cancel
  int dialogRuns = 0;
  QString dialogStartName;
  std::vector<TErrorBox> errors;
};
