#include "widgets/topendialog.h"

#include <QFileDialog>
#include <QStringList>

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

bool TOpenDialog::Execute() {
  // Through a copy: a chooser may replace itself while it runs.
  const TChooser chooser = chooser_;
  const std::optional<QString> chosen = chooser ? chooser(*this) : RunFileDialog();
  if (!chosen) return false;
  fileName_ = *chosen;
  return true;
}

std::optional<QString> TOpenDialog::RunFileDialog() const {
  QFileDialog dialog(owner_);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Any typed name is taken: a file that cannot be opened fails in the picture control, with
  // its own message, like a dropped one.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(Filter());
  // Browsing only: the dialog offers no renaming or deleting of files.
  dialog.setOption(QFileDialog::ReadOnly, true);
  if (!fileName_.isEmpty()) dialog.selectFile(fileName_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}
