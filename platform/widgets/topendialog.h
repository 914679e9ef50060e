#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

// The file-open dialog: modal, one filter entry, and it keeps the last chosen name, which
// the next run of the dialog starts from.
class TOpenDialog : public QObject {
  Q_OBJECT

 public:
  explicit TOpenDialog(QWidget* owner);

  // Qt's form of the filter: description and pattern in one entry.
  QString Filter() const { return QStringLiteral("JPG IMAGE (*.jpg)"); }
  QString FileName() const { return fileName_; }
  void setFileName(const QString& name) { fileName_ = name; }

  // Runs the dialog; true when the user chose a file, whose full name is then FileName.
  bool Execute();

  // What Execute shows: by default (an empty chooser) Qt's file dialog. Tests set a stand-in
  // that returns the chosen full name, or nothing for a cancel.
  using TChooser = std::function<std::optional<QString>(const TOpenDialog&)>;
  const TChooser& Chooser() const { return chooser_; }
  void setChooser(TChooser chooser) { chooser_ = std::move(chooser); }

 private:
  std::optional<QString> RunFileDialog() const;

  QWidget* owner_;
  QString fileName_;
  TChooser chooser_;
};
