// Helpers of the picture page tests: finding a slider box by its label,
// a button by its text or tip, and synthetic 160 x 90 pictures served in
// place of the compositor's read.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/inputsettings/picture_measure.h"
#include "ui/kit/slider_box.h"
#include "ui/kit/small_widgets.h"

namespace brv::test {

inline SliderBox* sliderLabelled(QWidget* page, const QString& text) {
  for (SliderBox* b : page->findChildren<SliderBox*>())
    if (b->label()->text() == text) return b;
  return nullptr;
}

inline QPushButton* pushButton(QWidget* page, const QString& textOrTip) {
  for (QPushButton* b : page->findChildren<QPushButton*>())
    if (b->text() == textOrTip || (b->text().isEmpty() && b->toolTip() == textOrTip)) return b;
  return nullptr;
}

inline SmallPicture solidPicture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  SmallPicture p;
  p.width = 160;
  p.height = 90;
  p.rgba.resize(160 * 90 * 4);
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    p.rgba[i] = r;
    p.rgba[i + 1] = g;
    p.rgba[i + 2] = b;
    p.rgba[i + 3] = 255;
  }
  return p;
}

// Serves `picture` (or no read at all) to the pages while it lives.
class FakePictureRead {
 public:
  explicit FakePictureRead(std::optional<SmallPicture> picture) : saved_(smallPictureReader()) {
    smallPictureReader() = [picture](const std::string&, SmallPicture& out) {
      if (!picture) return false;
      out = *picture;
      return true;
    };
  }
  ~FakePictureRead() { smallPictureReader() = saved_; }

 private:
  std::function<bool(const std::string&, SmallPicture&)> saved_;
};

}  // namespace brv::test
