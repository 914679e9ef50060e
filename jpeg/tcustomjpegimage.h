#pragma once

#include <memory>
#include <string>

#include "core/tmemorystream.h"
#include "ejpegexception.h"
#include "jpegoptions.h"
#include "widgets/timage.h"
#include "widgets/tnotifyevent.h"

// A picture control that keeps the bytes of one JPEG file in memory and shows them decoded.
// Every decode option's setter decodes the held bytes again at once, also when the value is
// unchanged; the picture is replaced only when a decode succeeds. Failures (EFOpenError,
// EJPEGException, the bitmap's errors) leave the setter that started them.
class TCustomJPEGImage : public TImage {
  Q_OBJECT

 public:
  explicit TCustomJPEGImage(QWidget* owner = nullptr);
  ~TCustomJPEGImage() override;

  TNumOfColors NumOfColors() const { return FNumOfColors; }
  void setNumOfColors(TNumOfColors value);
  TDCTMethod DCTMethod() const { return FDCTMethod; }
  void setDCTMethod(TDCTMethod value);
  TDither Dither() const { return FDither; }
  void setDither(TDither value);

  bool FastProcessing() const { return FFastProcessing; }
  void setFastProcessing(bool value) { SetBoolean(0, value); }
  bool GrayScale() const { return FGrayScale; }
  void setGrayScale(bool value) { SetBoolean(1, value); }
  bool NoSmooth() const { return FNoSmooth; }
  void setNoSmooth(bool value) { SetBoolean(2, value); }
  bool OnePass() const { return FOnePass; }
  void setOnePass(bool value) { SetBoolean(3, value); }

  // Store only; the next decode uses ProgressStep, no decode reads Quality or Progressive.
  TDelta ProgressStep() const { return FProgressStep; }
  void setProgressStep(TDelta value) { FProgressStep = value; }
  t_jpeg_quality Quality() const { return FQuality; }
  void setQuality(t_jpeg_quality value) { FQuality = value; }
  bool Progressive() const { return FProgressive; }
  void setProgressive(bool value) { FProgressive = value; }

  // Called between decoded rows with this control as sender, before the picture changes.
  // It must not change this control's options or FileName.
  const TNotifyEvent& OnProgress() const { return FOnProgress; }
  void setOnProgress(TNotifyEvent handler) { FOnProgress = std::move(handler); }

  // The bytes held (the file loaded last), for inspection.
  const TMemoryStream& FileData() const { return *FFileData; }

 protected:
  const std::string& FileName() const { return FFileName; }
  // Stores the name, reads the whole file (nothing for an empty name), decodes, then closes it.
  // A file that cannot be opened throws EFOpenError with the name stored and the bytes and
  // picture kept.
  void setFileName(const std::string& value);

  // Decodes the held bytes into the picture; does nothing while the form is being read.
  void DecodeImage();

 private:
  // The four Boolean options share this setter: 0 FastProcessing, 1 GrayScale, 2 NoSmooth,
  // 3 OnePass.
  void SetBoolean(int index, bool value);
  JPEGDecodeOptions Options() const;

  std::unique_ptr<TMemoryStream> FFileData;
  TNumOfColors FNumOfColors{};
  TDCTMethod FDCTMethod{};
  TDither FDither{};
  bool FFastProcessing = false;
  bool FGrayScale = false;
  bool FNoSmooth = false;
  bool FOnePass = false;
  std::string FFileName;
  TDelta FProgressStep = 0;
  TNotifyEvent FOnProgress;
  t_jpeg_quality FQuality = 0;
  bool FProgressive = false;
};

// The control the main window uses: publishes FileName.
class TJPEGImage : public TCustomJPEGImage {
  Q_OBJECT

 public:
  using TCustomJPEGImage::FileName;
  using TCustomJPEGImage::setFileName;
  using TCustomJPEGImage::TCustomJPEGImage;
};
