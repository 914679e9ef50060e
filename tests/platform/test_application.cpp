/*
 * Follows exceptions from the handler that throws them to the error display, and checks which
 * handlers and event loops go on afterwards. The fixture replaces the presenter with one that
 * collects each TErrorBox, so a failure can be compared as text without a window opening. Failures
 * arrive through timers, sent events, RunDispatched and direct ShowException calls; the last test
 * removes the presenter to see the real message box.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <stdexcept>

#include "core/exception.h"
#include "widgets/dispatchguard.h"
#include "widgets/tapplication.h"

namespace {

// Records what the error display would show, for the length of a test.
class ErrorDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    TApplication::setTitle("Korvita");
    TApplication::setPresenter([this](const TErrorBox& box) { shown.push_back(box); });
  }
  // The presenter holds the fixture's `this`, so it must be cleared before the fixture is
  // destroyed.
  void TearDown() override { TApplication::setPresenter({}); }

  std::vector<QString> Texts() const {
    std::vector<QString> texts;
    for (const TErrorBox& box : shown) texts.push_back(box.Text);
    return texts;
  }

  std::vector<TErrorBox> shown;
};

// An object whose handler for the user event runs `onEvent`.
class Handler : public QObject {
 public:
  std::function<void()> onEvent;
  // An exception from onEvent passes straight out of here, so what happens next is up to the code
  // that delivered the event.
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    onEvent();
    return true;
  }
};

// Delivery is synchronous: the handler has finished when this returns, so the event can live on
// the stack.
void Send(Handler& to) {
  QEvent event(QEvent::User);
  QApplication::sendEvent(&to, &event);
}

// The last character is compared with '.' (0x2E): '/' is 0x2F and gets a period, '-' is 0x2D and
// gets none. An empty message stays empty.
TEST(ErrorText, AddsAPeriodOnlyAfterCharactersSortingAfterIt) {
  const std::vector<std::pair<std::string, QString>> cases = {
      {"Cannot open file /tmp/a.jpg", "Cannot open file /tmp/a.jpg."},
      {"Premature end of JPEG file", "Premature end of JPEG file."},
      {"Ends with a period.", "Ends with a period."},
      {"Ends with a digit 7", "Ends with a digit 7."},
      {"Ends with a slash /", "Ends with a slash /."},  // '/' sorts right after '.'
      {"Ends with a dash -", "Ends with a dash -"},
      {"Ends with a comma,", "Ends with a comma,"},
      {"Ends with a bang!", "Ends with a bang!"},
      {"Ends with a bracket)", "Ends with a bracket)"},
      {"Ends with a space ", "Ends with a space "},
      {"Ends in ü", "Ends in ü."},
      {"", ""},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(TApplication::ErrorText(message), text);
}

TEST_F(ErrorDisplay, ExceptionLeavingAHandlerIsShownAndTheLoopGoesOn) {
  QEventLoop loop;
  bool later = false;
  QTimer::singleShot(0, [] { throw EFOpenError("Cannot open file /x/y.jpg"); });
  QTimer::singleShot(0, [] { throw std::runtime_error("not ours"); });
  // Due after both throwing timers, so it runs only if the loop outlived their exceptions.
  QTimer::singleShot(20, [&] {
    later = true;
    loop.quit();
  });
  loop.exec();
  EXPECT_TRUE(later);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Caption, "Korvita");
  EXPECT_EQ(Texts(), (std::vector<QString>{"Cannot open file /x/y.jpg.", "not ours."}));
}

TEST_F(ErrorDisplay, ExceptionEndsTheHandlersThatSentTheEvent) {
  Handler inner, outer;
  bool outerWentOn = false;
  inner.onEvent = [] { throw Exception("inner failed"); };
  outer.onEvent = [&] {
    Send(inner);
    outerWentOn = true;
  };
  // One text is expected although the exception crosses two handlers: it is shown once, not at
  // each level.
  Send(outer);
  EXPECT_FALSE(outerWentOn);
  EXPECT_EQ(Texts(), std::vector<QString>{"inner failed."});
}

TEST_F(ErrorDisplay, ModalLoopInsideAHandlerShowsItsOwnFailuresAndGoesOn) {
  // As under the file dialog: a tick that fails while the dialog's loop runs does not end the
  // dialog or the handler that opened it.
  Handler opener;
  bool openerFinished = false;
  opener.onEvent = [&] {
    QEventLoop modal;
    // Nothing runs this timer before modal.exec(), so the exception is thrown while the opener is
    // still on the stack.
    QTimer::singleShot(0, [] { throw Exception("tick failed"); });
    QTimer::singleShot(10, &modal, &QEventLoop::quit);
    modal.exec();
    openerFinished = true;
  };
  Send(opener);
  EXPECT_TRUE(openerFinished);
  EXPECT_EQ(Texts(), std::vector<QString>{"tick failed."});
}

TEST_F(ErrorDisplay, ADispatchShowsWhatLeavesTheOutermostHandlerAndNothingEscapes) {
  // As the window runs its handlers: one boundary, a handler that sends an event to another,
  // and failures of every kind, also those that are no std::exception.
  DispatchLevels levels;
  bool outerWentOn = false;
  const bool outerDone = RunDispatched(levels, [&] {
    // The shared levels mark this call as nested: it passes the failure on instead of returning
    // false, and only the outer call shows it. A thrown int carries no message, hence "Unknown
    // exception."
    RunDispatched(levels, [] { throw 42; });
    outerWentOn = true;
  });
  EXPECT_FALSE(outerDone);
  EXPECT_FALSE(outerWentOn) << "the nested failure ends the handler that called it";
  EXPECT_FALSE(RunDispatched(levels, [] { throw Exception("handler failed"); }));
  EXPECT_TRUE(RunDispatched(levels, [] {}));
  EXPECT_TRUE(levels.empty()) << "every dispatch is unregistered, also when it failed";
  EXPECT_EQ(Texts(), (std::vector<QString>{"Unknown exception.", "handler failed."}));
}

TEST_F(ErrorDisplay, BoundaryCodeReachesTheSameDisplay) {
  TApplication::ShowException(EFOpenError("Cannot open file z.jpg"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Caption, "Korvita");
  EXPECT_EQ(shown[0].Text, "Cannot open file z.jpg.");
}

TEST_F(ErrorDisplay, DefaultDisplayIsAModalErrorBox) {
  TApplication::setPresenter({});
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Queued before ShowException, which blocks in the box's own loop. That loop runs the lambda,
  // which copies what the box shows and then accepts it so that the call can return.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->accept();
  });
  TApplication::ShowException(Exception("Corrupt JPEG data: bad Huffman code"));
  EXPECT_EQ(caption, "Korvita");
  EXPECT_EQ(text, "Corrupt JPEG data: bad Huffman code.");
  EXPECT_EQ(icon, QMessageBox::Critical);
}

}  // namespace
