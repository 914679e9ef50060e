#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "core/tbitmap.h"

// Holds one graphic (a bitmap) or none, and tells its owner about every change of it.
class TPicture {
 public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;
  ~TPicture();

  // Makes the picture hold a bitmap: a picture holding none first receives a new empty one
  // (reported as a change). Changes made through the returned bitmap are reported too.
  TBitmap* Bitmap();
  // The bitmap held, or nullptr; never creates one.
  const TBitmap* Graphic() const { return bitmap_.get(); }
  bool HasGraphic() const { return bitmap_ != nullptr; }

  // Sets the graphic to none; the previous bitmap is freed.
  void Clear();
  // Holds a copy of the other picture's graphic (its pixels shared until either changes), or
  // none when it holds none.
  void Assign(const TPicture& other);

  // The graphic's size; 0 x 0 with none.
  int Width() const;
  int Height() const;

  // Raised after every change of the graphic, with the picture already showing the change.
  const std::function<void()>& OnChange() const { return onChange_; }
  void setOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

 private:
  void Attach();
  void Changed();

  std::unique_ptr<TBitmap> bitmap_;
  std::function<void()> onChange_;
};
