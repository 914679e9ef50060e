#include "tcustomjpegimage.h"

#include "core/formreading.h"
#include "core/tfilestream.h"
#include "jpegtobmp.h"

TCustomJPEGImage::TCustomJPEGImage(QWidget* owner)
    : TImage(owner), FFileData(std::make_unique<TMemoryStream>()) {
  setFileName(std::string());
  setNumOfColors(TNumOfColors::_256);
  setDCTMethod(TDCTMethod::Integ);
  setDither(TDither::FS);
  setGrayScale(false);
  setNoSmooth(false);
  setOnePass(false);
  FProgressStep = 10;
  FQuality = 75;
}

TCustomJPEGImage::~TCustomJPEGImage() {
  FFileData.reset();
}

void TCustomJPEGImage::setNumOfColors(TNumOfColors value) {
  FNumOfColors = value;
  DecodeImage();
}

void TCustomJPEGImage::setDCTMethod(TDCTMethod value) {
  FDCTMethod = value;
  DecodeImage();
}

void TCustomJPEGImage::setDither(TDither value) {
  FDither = value;
  DecodeImage();
}

void TCustomJPEGImage::SetBoolean(int index, bool value) {
  switch (index) {
    case 0:
      FFastProcessing = value;
      break;
    case 1:
      FGrayScale = value;
      break;
    case 2:
      FNoSmooth = value;
      break;
    case 3:
      FOnePass = value;
      break;
  }
  DecodeImage();
}

void TCustomJPEGImage::setFileName(const std::string& value) {
  FFileName = value;
  if (value.empty()) {
    FFileData->Clear();
    DecodeImage();
    return;
  }
  TFileStream file(value);  // closed when the decode is over, on every path
  file.ReadAllInto(*FFileData);
  DecodeImage();
}

JPEGDecodeOptions TCustomJPEGImage::Options() const {
  JPEGDecodeOptions options;
  options.NumOfColors = FNumOfColors;
  options.DCTMethod = FDCTMethod;
  options.Dither = FDither;
  options.FastProcessing = FFastProcessing;
  options.GrayScale = FGrayScale;
  options.NoSmooth = FNoSmooth;
  options.OnePass = FOnePass;
  return options;
}

void TCustomJPEGImage::DecodeImage() {
  if (IsReadingForm()) return;
  FFileData->SetPosition(0);
  if (FFileData->Size() == 0) {
    Picture()->Clear();
  } else {
    TMemoryStream bmp;
    JPEGToBMP(*FFileData, bmp, Options(), FProgressStep, [this] {
      // A copy, so that the handler may replace or clear OnProgress while it runs.
      if (const TNotifyEvent handler = FOnProgress) handler(this);
    });
    TBitmap* bitmap = Picture()->Bitmap();
    bmp.SetPosition(0);
    bitmap->LoadFromStream(std::move(bmp));  // the output stream is not needed afterwards
    // Reading the palette builds it from an 8-bit colour table; assigning it back is a no-op.
    bitmap->setPalette(bitmap->Palette());
  }
  Invalidate();
}
