#include "tcustomjpegimage.h"

#include "core/formreading.h"
#include "core/tfilestream.h"
#include "jpegtobmp.h"
#include "picturefile.h"
#include "widgets/progressbar.h"
#include "widgets/waitcursor.h"
#include "widgets/windowwait.h"

TCustomJPEGImage::TCustomJPEGImage(QWidget* owner)
    : TImage(owner), fileData_(std::make_unique<TMemoryStream>()) {
  setFileName(std::string());
  setNumOfColors(TNumOfColors::_256);
  setDCTMethod(TDCTMethod::Integ);
  setDither(TDither::FS);
  setGrayScale(false);
  setNoSmooth(false);
  setOnePass(false);
  progressStep_ = 10;
  quality_ = 75;
}

TCustomJPEGImage::~TCustomJPEGImage() {
  fileData_.reset();
}

void TCustomJPEGImage::setNumOfColors(TNumOfColors value) {
  numOfColors_ = value;
  DecodeImage();
}

void TCustomJPEGImage::setDCTMethod(TDCTMethod value) {
  dctMethod_ = value;
  DecodeImage();
}

void TCustomJPEGImage::setDither(TDither value) {
  dither_ = value;
  DecodeImage();
}

void TCustomJPEGImage::SetBoolean(int index, bool value) {
  switch (index) {
    case 0:
      fastProcessing_ = value;
      break;
    case 1:
      grayScale_ = value;
      break;
    case 2:
      noSmooth_ = value;
      break;
    case 3:
      onePass_ = value;
      break;
  }
  DecodeImage();
}

void TCustomJPEGImage::setFileName(const std::string& value) {
  fileName_ = value;
  if (value.empty()) {
    fileData_->Clear();
    DecodeImage();
    return;
  }
  TFileStream file(value);  // closed when the decode is over, on every path
  ReadPictureFile(file, *fileData_);
  DecodeImage();
}

JPEGDecodeOptions TCustomJPEGImage::Options() const {
  JPEGDecodeOptions options;
  options.NumOfColors = numOfColors_;
  options.DCTMethod = dctMethod_;
  options.Dither = dither_;
  options.FastProcessing = fastProcessing_;
  options.GrayScale = grayScale_;
  options.NoSmooth = noSmooth_;
  options.OnePass = onePass_;
  return options;
}

void TCustomJPEGImage::DecodeImage() {
  if (IsReadingForm()) return;
  fileData_->SetPosition(0);
  if (fileData_->Size() == 0) {
    Picture()->Clear();
  } else {
    const WaitCursor wait;  // a large photograph takes most of a second
    TMemoryStream bmp;
    {
      // The window stays alive while the worker decodes; each progress event still reaches
      // OnProgress on the window's thread, and the decode waits for it.
      ProgressBar bar(parentWidget());
      const JPEGDecodeOptions options = Options();
      const TDelta step = progressStep_;
      WaitForWorker([&] {
        JPEGToBMPWithPercent(*fileData_, bmp, options, step, [&](std::int32_t percent) {
          RunOnWindowThread([&] {
            bar.Show(percent);
            CallHandler(onProgress_, this);
          });
        });
      });
    }
    TBitmap* bitmap = Picture()->Bitmap();
    bmp.SetPosition(0);
    bitmap->LoadFromStream(std::move(bmp));  // the output stream is not needed afterwards
    // Reading the palette builds it from an 8-bit colour table; assigning it back is a no-op.
    bitmap->setPalette(bitmap->Palette());
  }
  Invalidate();
}
