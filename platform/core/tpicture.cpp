/*
 * Owns at most one bitmap and passes its change reports on to the picture's own handler.
 */
#include "core/tpicture.h"

#include "core/callhandler.h"

TPicture::~TPicture() = default;

TBitmap* TPicture::Bitmap() {
  if (!bitmap_) {
    bitmap_ = std::make_unique<TBitmap>();
    Attach();
    // Creating the bitmap raises no report through it, so the picture reports here itself.
    Changed();
  }
  return bitmap_.get();
}

void TPicture::Clear() {
  bitmap_.reset();
  Changed();
}

void TPicture::Assign(const TPicture& other) {
  if (&other == this) return;
  if (!other.bitmap_) {
    Clear();
    return;
  }
  if (!bitmap_) {
    bitmap_ = std::make_unique<TBitmap>();
    // Must come before the assignment below, whose report would otherwise reach nobody.
    Attach();
  }
  bitmap_->Assign(*other.bitmap_);  // reports the change through the bitmap
}

int TPicture::Width() const {
  return bitmap_ ? bitmap_->Width() : 0;
}
int TPicture::Height() const {
  return bitmap_ ? bitmap_->Height() : 0;
}

void TPicture::Attach() {
  bitmap_->setOnChange([this] { Changed(); });
}

void TPicture::Changed() {
  CallHandler(onChange_);
}
