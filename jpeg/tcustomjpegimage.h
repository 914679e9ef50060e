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

  TNumOfColors NumOfColors() const { return numOfColors_; }
  void setNumOfColors(TNumOfColors value);
  TDCTMethod DCTMethod() const { return dctMethod_; }
  void setDCTMethod(TDCTMethod value);
  TDither Dither() const { return dither_; }
  void setDither(TDither value);

  bool FastProcessing() const { return fastProcessing_; }
  void setFastProcessing(bool value) { SetBoolean(0, value); }
  bool GrayScale() const { return grayScale_; }
  void setGrayScale(bool value) { SetBoolean(1, value); }
  bool NoSmooth() const { return noSmooth_; }
  void setNoSmooth(bool value) { SetBoolean(2, value); }
  bool OnePass() const { return onePass_; }
  void setOnePass(bool value) { SetBoolean(3, value); }

  // Store only; the next decode uses ProgressStep, no decode reads Quality or Progressive.
  TDelta ProgressStep() const { return progressStep_; }
  void setProgressStep(TDelta value) { progressStep_ = value; }
  t_jpeg_quality Quality() const { return quality_; }
  void setQuality(t_jpeg_quality value) { quality_ = value; }
  bool Progressive() const { return progressive_; }
  void setProgressive(bool value) { progressive_ = value; }

  // Called between decoded rows with this control as sender, before the picture changes.
  // It must not change this control's options or FileName.
  const TNotifyEvent& OnProgress() const { return onProgress_; }
  void setOnProgress(TNotifyEvent handler) { onProgress_ = std::move(handler); }

  // The bytes held (the file loaded last), for inspection.
  const TMemoryStream& FileData() const { return *fileData_; }

 protected:
  const std::string& FileName() const { return fileName_; }
  // Stores the name, reads the whole file (nothing for an empty name), decodes, then closes it.
  // A file that cannot be opened, or is too large to be a picture, throws EFOpenError with the
  // name stored and the bytes and picture kept.
  void setFileName(const std::string& value);

  // Decodes the held bytes into the picture; does nothing while the form is being read.
  void DecodeImage();

 private:
  // The four Boolean options share this setter: 0 FastProcessing, 1 GrayScale, 2 NoSmooth,
  // 3 OnePass.
  void SetBoolean(int index, bool value);
  JPEGDecodeOptions Options() const;

  std::unique_ptr<TMemoryStream> fileData_;
  TNumOfColors numOfColors_{};
  TDCTMethod dctMethod_{};
  TDither dither_{};
  bool fastProcessing_ = false;
  bool grayScale_ = false;
  bool noSmooth_ = false;
  bool onePass_ = false;
  std::string fileName_;
  TDelta progressStep_ = 0;
  TNotifyEvent onProgress_;
  t_jpeg_quality quality_ = 0;
  bool progressive_ = false;
};

// The control the main window uses: publishes FileName.
class TJPEGImage : public TCustomJPEGImage {
  Q_OBJECT

 public:
  using TCustomJPEGImage::FileName;
  using TCustomJPEGImage::setFileName;
  using TCustomJPEGImage::TCustomJPEGImage;
};
