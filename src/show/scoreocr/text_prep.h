// The preparation of a "Number" or "Text" region before it is read: its ink
// components of the chosen polarity become a figure line for the
// printed-figure library, and a clean picture (frame parts and noise gone,
// dark characters on a light ground, scaled and padded) goes to the text
// recognition. Pure function, any thread.
#pragma once

#include <QImage>

#include "show/scoreocr/figures.h"
#include "show/scoreocr/region.h"

namespace brv::ocr {

struct PreparedText {
  QImage picture;  // premultiplied ARGB; null for a region under 2 x 2
  figs::FigureLine line;
  bool blank = false;  // low contrast or nothing kept
  bool light = false;  // light characters on a dark ground
  int bigFigureCount = 0;
};

PreparedText prepareText(const QImage& picture, const OcrRegion& region);

}  // namespace brv::ocr
