#include "korvitaunit.h"
#include "widgets/tapplication.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TApplication::setTitle(QStringLiteral("Korvita"));
  TMainForm form;
  form.CentreOnScreen();
  form.show();
  // The loop ends when the main window closes, by "Quit" or by the frame's close box.
  return application.exec();
}
